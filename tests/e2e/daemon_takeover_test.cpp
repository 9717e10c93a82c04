// A daemon that starts while a job is being sent by a sender whose own
// daemon is gone (killed, or ended because root's daemon took over): each
// job goes to its printer exactly once, and a sender that is at work is let
// finish. Root's daemon serves whoever started first.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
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

}  // namespace
}  // namespace vprint::test
