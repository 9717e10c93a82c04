// A daemon that starts while a job is being sent by a sender whose own
// daemon is gone (killed, or ended because root's daemon took over): each
// job goes to its printer exactly once, and a sender that is at work is let
// finish. Root's daemon serves whoever started first.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/e2e/daemon_sandbox.hpp"

namespace vprint::test {
namespace {

TEST(DaemonRestartTest, ASendersJobArrivesOnceWhenItsDaemonIsKilledAndANewOneStarts) {
  struct Case {
    const char* phase;
    std::vector<std::string> printer;
    size_t bytes;
    std::string killAfter;  // the emulator's event after which the daemon is killed
  };
  const Case cases[] = {
      // Reads slowly: the daemon is killed while the job's bytes still flow.
      {"mid-job", {"--read-delay-ms", "1"}, 150000, "connect 1"},
      // Has the whole job and stays silent a while: the sender waits for
      // its replies when its daemon is killed.
      {"reply wait", {"--hold-after-end-ms", "4000", "--reply", "done\\r\\n"}, 20000, "client-end 1"},
  };
  for (const Case& c : cases) {
    DaemonSandbox sandbox("1");  // full-length waits: the stall limit is a minute
    Emulator& printer = sandbox.AddEmulator(2, c.printer);
    const std::string job = JobBytes(c.bytes);
    sandbox.QueueNetworkJob("p1", "1.a", job, printer);
    ASSERT_TRUE(sandbox.StartDaemon()) << c.phase;
    ASSERT_TRUE(WaitFor([&] { return printer.Logged(c.killAfter); })) << c.phase;
    for (pid_t pid : sandbox.ServingDaemons()) kill(pid, SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return sandbox.ServingDaemons().empty(); })) << c.phase;
    ASSERT_TRUE(sandbox.StartDaemon({}, false)) << c.phase;
    ASSERT_TRUE(sandbox.JobGone("p1", "1.a")) << c.phase;
    ASSERT_TRUE(printer.JobClosed(1)) << c.phase;
    EXPECT_TRUE(printer.Job(1) == job) << c.phase << ": " << printer.Job(1).size() << " of " << job.size();
    EXPECT_FALSE(printer.Logged("connect 2")) << c.phase << ": sent again";
    EXPECT_EQ(sandbox.DaemonErrors().find("ending sender"), std::string::npos) << sandbox.DaemonErrors();
    EXPECT_EQ(sandbox.ServingDaemons().size(), 1u) << c.phase;
  }
}

TEST(DaemonRestartTest, ASenderLeftBehindThatMakesNoProgressIsEndedAndItsJobKept) {
  DaemonSandbox sandbox;
  Emulator& printer = sandbox.AddEmulator(2, {"--silent"});  // never answers: no progress
  sandbox.QueueNetworkJob("p1", "1.a", "job", printer);
  ASSERT_TRUE(sandbox.StartDaemon());
  ASSERT_TRUE(WaitFor([&] { return printer.Logged("query 1"); }));
  for (pid_t pid : sandbox.ServingDaemons()) kill(pid, SIGKILL);
  ASSERT_TRUE(WaitFor([&] { return sandbox.ServingDaemons().empty(); }));
  ASSERT_TRUE(sandbox.StartDaemon({}, false));
  ASSERT_TRUE(WaitFor([&] { return Has(sandbox.DaemonErrors(), "no progress for"); })) << sandbox.DaemonErrors();
  EXPECT_TRUE(FileExists(sandbox.PrinterDir("p1") + "/C1.a"));
  EXPECT_TRUE(FileExists(sandbox.PrinterDir("p1") + "/D1.a"));
}

// The effective user of a process, -1 when it cannot be seen.
long UserOf(pid_t pid) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) != 0) continue;
    long real = -1, effective = -1;
    std::istringstream(line.substr(4)) >> real >> effective;
    return effective;
  }
  return -1;
}

TEST(DaemonTakeOverTest, RootsDaemonServesWhateverAUserStartedFirst) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play another user with setpriv";
  struct Case {
    const char* intruder;
    bool lockFileFirst;  // the lock file is there (as the installer leaves it) before the intruder starts
    bool program;        // the intruder is another program named like the daemon
  };
  const Case cases[] = {
      {"a user's daemon holding the lock", true, false},
      {"a user's daemon serving without the lock", false, false},
      {"a user's program named like the daemon holding the lock", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intruder);
    DaemonSandbox sandbox;
    chmod(sandbox.root().c_str(), 0755);  // the user may walk to the spool
    const std::string lock = sandbox.SpoolRoot() + "/.VPrintD.lock";
    if (c.lockFileFirst) WriteFile(lock, "", 0644);
    if (c.program) {
      MakeDirs(sandbox.root() + "/fake");
      const std::string fake = sandbox.root() + "/fake/VPrintD", script = sandbox.root() + "/fake/hold.sh";
      WriteFile(fake, ReadFile("/bin/sleep"), 0755);
      WriteFile(script, "#!/bin/sh\nexec 9<\"$1\"\nflock -x 9\nexec \"$2\" 300\n", 0755);
      RunOptions options;
      options.env = sandbox.env();
      test::Run({"sh", "-c",
                 "setpriv --reuid=65534 --regid=65534 --clear-groups setsid -f \"$0\" \"$1\" \"$2\" "
                 "</dev/null >/dev/null 2>&1",
                 script, lock, fake},
                options);
      ASSERT_TRUE(WaitFor([&] { return !sandbox.ServingDaemons().empty(); }));
    } else {
      ASSERT_TRUE(sandbox.StartDaemon(kAsNobody));
    }
    // A daemon leads its session only once it has left its starter.
    ASSERT_TRUE(WaitFor([&] { return sandbox.ServingDaemons().size() == 1; }));
    std::vector<pid_t> intruders = sandbox.ServingDaemons();
    ASSERT_EQ(UserOf(intruders[0]), 65534);

    // Root's job, which no user's daemon may take.
    Emulator& printer = sandbox.AddEmulator(2);
    sandbox.QueueNetworkJob("p1", "1.a", "root's job", printer);
    ASSERT_TRUE(sandbox.StartDaemon({}, false));
    ASSERT_TRUE(sandbox.JobGone("p1", "1.a")) << sandbox.DaemonErrors();
    EXPECT_EQ(printer.Job(1), "root's job");
    std::vector<pid_t> serving = sandbox.ServingDaemons();
    ASSERT_EQ(serving.size(), 1u);
    EXPECT_EQ(UserOf(serving[0]), 0);
    EXPECT_NE(serving[0], intruders[0]);
    // Ended by root's daemon at its start, and logged.
    EXPECT_TRUE(Has(sandbox.DaemonErrors(), "root's daemon took over and ended " + std::to_string(intruders[0])))
        << sandbox.DaemonErrors();
  }
}

}  // namespace
}  // namespace vprint::test
