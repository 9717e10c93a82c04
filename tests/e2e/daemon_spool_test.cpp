// VPrintD over its spool tree: the clean-up at start-up, invalid control
// files, deliveries to a device and to the print service, and the rule of a
// single daemon per machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/daemon_sandbox.hpp"

namespace vprint::test {
namespace {

using Names = std::vector<std::string>;

// Dates a file an hour back: a left-over, not a job being queued.
void MakeOld(const std::string& path) {
  timeval old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  utimes(path.c_str(), old);
}

TEST(DaemonSpoolTest, StartUpCleansPrinterDirectoriesAndStartsTheWholeJob) {
  DaemonSandbox sandbox;
  Emulator& printer = sandbox.AddEmulator(2, {"--silent"});  // the job stays queued
  std::string dir = sandbox.PrinterDir("p1"), idle = sandbox.PrinterDir("p2", "R70");
  std::string other = sandbox.PrinterDir("p3", "other");
  sandbox.QueueNetworkJob("p1", "12.a", "job", printer);
  WriteFile(dir + "/C13.b", printer.address() + " NIS D13.b bob");
  WriteFile(dir + "/D14.c", "orphan");
  MakeOld(dir + "/D14.c");
  WriteFile(dir + "/D15.d", "a job whose control file is on its way");  // young: kept
  WriteFile(dir + "/notes", "");
  WriteFile(other + "/notes", "");
  WriteFile(idle + "/.status", "stale text");
  ASSERT_TRUE(sandbox.StartDaemon());

  EXPECT_TRUE(sandbox.StatusBecomes("p1", "ERROR: the printer does not answer (no reply to the status query)\n"))
      << "a sender works on C12.a";
  EXPECT_TRUE(WaitFor([&] { return ReadFile(idle + "/.status") == "idle"; }));
  EXPECT_EQ(ListDir(dir), (Names{".status", "C12.a", "D12.a", "D15.d"}));
  EXPECT_EQ(ListDir(other), (Names{"notes"}));
  EXPECT_TRUE(printer.Logged("query 1"));
}

// A front end holds a lock on the data file it is writing (for as long as its
// user sits in the menus); the start-up clean-up must leave that file alone.
TEST(DaemonSpoolTest, StartUpKeepsADataFileThatIsStillBeingWritten) {
  DaemonSandbox sandbox;
  Emulator& printer = sandbox.AddEmulator(2, {"--silent"});
  std::string dir = sandbox.PrinterDir("p1");
  sandbox.QueueNetworkJob("p1", "12.a", "job", printer);  // picked up once the clean-up is over
  WriteFile(dir + "/D15.left", "left over");
  MakeOld(dir + "/D15.left");
  WriteFile(dir + "/D16.busy", "half a job");
  MakeOld(dir + "/D16.busy");  // old, yet its writer's lock keeps it
  int writer = open((dir + "/D16.busy").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  ASSERT_TRUE(sandbox.StartDaemon());
  ASSERT_TRUE(WaitFor([&] { return printer.Logged("query 1"); }));
  EXPECT_EQ(ListDir(dir), (Names{".status", "C12.a", "D12.a", "D16.busy"}));
  close(writer);
}

TEST(DaemonSpoolTest, AnInvalidControlFileIsReportedAndRemoved) {
  DaemonSandbox sandbox;
  std::string dir = sandbox.PrinterDir("lab1");
  ASSERT_TRUE(sandbox.StartDaemon());
  // Queued after the first pass, so only the job pick-up sees them.
  WriteFile(dir + "/D1.a", "data");
  WriteFile(dir + "/C1.a", "printer1 NIS");
  ASSERT_TRUE(WaitFor([&] { return !FileExists(dir + "/C1.a"); }));
  EXPECT_EQ(sandbox.DaemonErrors(), "Error: invalid VPrintD control file for lab1\n");
  EXPECT_TRUE(FileExists(dir + "/D1.a"));

  // A data file word that leaves the directory is just as invalid.
  TempDir outside;
  WriteFile(outside / "Dkeep", "keep");
  WriteFile(dir + "/C2.b", "printer1 NIS " + outside.path() + "/Dkeep bob");
  ASSERT_TRUE(WaitFor([&] { return !FileExists(dir + "/C2.b"); }));
  EXPECT_EQ(ReadFile(outside / "Dkeep"), "keep");
  EXPECT_EQ(sandbox.Daemons().size(), 1u);  // no sender was started
}

TEST(DaemonSpoolTest, DirectJobsGoToAFifoAndFailOnAMissingDevice) {
  DaemonSandbox sandbox;
  std::string fifo = sandbox.root() + "/lp0";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Child reader({"sh", "-c", "cat \"$0\" > \"$0.out\"", fifo});
  std::string job = JobBytes(10000);
  std::string missing = sandbox.root() + "/no-such-device";
  sandbox.QueueJob("direct", "1.a", job, fifo + " DIRECT D1.a bob");
  sandbox.QueueJob("gone", "2.b", "lost", missing + " DIRECT D2.b bob");
  ASSERT_TRUE(sandbox.StartDaemon());

  ASSERT_TRUE(sandbox.JobGone("direct", "1.a"));
  EXPECT_EQ(reader.Wait(), 0);
  EXPECT_EQ(ReadFile(fifo + ".out"), job);
  // A device that cannot be opened keeps the job for a later attempt.
  EXPECT_TRUE(WaitFor([&] { return sandbox.Status("gone").find("will try again") != std::string::npos; }));
  EXPECT_EQ(sandbox.Status("gone").substr(0, sandbox.Status("gone").find("will")),
            "ERROR: Can't open " + missing + "\n");
  EXPECT_TRUE(FileExists(sandbox.PrinterDir("gone") + "/C2.b"));
  EXPECT_TRUE(FileExists(sandbox.PrinterDir("gone") + "/D2.b"));
  EXPECT_FALSE(FileExists(missing));
  EXPECT_EQ(sandbox.DaemonErrors().rfind("ERROR: Can't open " + missing, 0), 0u);
}

TEST(DaemonSpoolTest, ServerJobsGoThroughLp) {
  DaemonSandbox sandbox;
  std::string bin = sandbox.root() + "/bin";
  MakeDirs(bin);
  // A stand-in lp: records its arguments and the file it was given.
  WriteFile(bin + "/lp", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\ncat \"$3\" > \"$0.job\"\n", 0755);
  sandbox.env()["PATH"] = bin + ":" + getenv("PATH");
  std::string dir = sandbox.PrinterDir("q");
  sandbox.QueueJob("q", "1.a", "job for the queue", "office-queue SERVER D1.a bob");
  ASSERT_TRUE(sandbox.StartDaemon());
  ASSERT_TRUE(sandbox.JobGone("q", "1.a"));
  EXPECT_EQ(ReadFile(bin + "/lp.args"), "-d\noffice-queue\n" + dir + "/D1.a\n");
  EXPECT_EQ(ReadFile(bin + "/lp.job"), "job for the queue");
}

TEST(DaemonSpoolTest, ASecondDaemonEndsAtOnce) {
  DaemonSandbox sandbox;
  ASSERT_TRUE(sandbox.StartDaemon());
  std::vector<pid_t> before = sandbox.Daemons();
  ASSERT_EQ(before.size(), 1u);
  RunOptions options;
  options.env = sandbox.env();
  RunResult second = test::Run({sandbox.root() + "/site/app/VPrintD"}, options);  // the same program
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out + second.err, "");
  EXPECT_EQ(sandbox.Daemons(), before);
}

// Front ends start a daemon after every job; when many queue at the same
// moment, exactly one of their daemons must go on serving the spool tree.
TEST(DaemonSpoolTest, DaemonsStartedAtTheSameMomentLeaveExactlyOne) {
  DaemonSandbox sandbox;
  ASSERT_TRUE(FindProcesses(kDaemonName).empty()) << "another VPrintD runs on this machine";
  RunOptions options;
  options.env = sandbox.env();
  options.cwd = sandbox.root();
  std::vector<std::unique_ptr<Child>> starters;
  for (int i = 0; i < 20; ++i)
    starters.push_back(std::make_unique<Child>(Names{BinPath(kDaemonName)}, options));
  for (auto& starter : starters) EXPECT_EQ(starter->Wait(), 0);
  ASSERT_TRUE(WaitFor([&] { return sandbox.Daemons().size() == 1; }));
  // A further start still finds the lock held and ends.
  EXPECT_EQ(test::Run({BinPath(kDaemonName)}, options).status, 0);
  EXPECT_EQ(sandbox.Daemons().size(), 1u);
}

// Lets the unprivileged user nobody walk to (not write) the spool tree.
// Only the sandbox's directories change (the sandbox itself is 0755); the
// machine's /tmp keeps its mode.
void OpenToNobody(DaemonSandbox& sandbox) {
  for (std::string dir = sandbox.SpoolRoot(); dir.size() > sandbox.root().size(); dir = dir.substr(0, dir.rfind('/')))
    chmod(dir.c_str(), 0755);
}

TEST(SingleDaemonTest, ARootDaemonTakesOverFromAUsersDaemon) {
  DaemonSandbox sandbox;
  Emulator& printer = sandbox.AddEmulator(2);
  OpenToNobody(sandbox);
  // The user cannot create the lock file: that daemon serves without it.
  // The log is open to that daemon too, so a failure below shows what it did.
  WriteFile(sandbox.SpoolRoot() + "/VPrintD.log", "", 0666);
  ASSERT_TRUE(sandbox.StartDaemon(kAsNobody));
  ASSERT_TRUE(WaitFor([&] { return sandbox.ServingDaemons().size() == 1; }));
  std::vector<pid_t> users = sandbox.ServingDaemons();
  ASSERT_EQ(users.size(), 1u);
  ASSERT_TRUE(sandbox.StartDaemon({}, false));  // root, started second
  EXPECT_TRUE(WaitFor([&] { return FileExists(sandbox.SpoolRoot() + "/.VPrintD.lock"); }));
  EXPECT_TRUE(WaitFor([&] {
    std::vector<pid_t> serving = sandbox.ServingDaemons();
    return serving.size() == 1 && serving != users;
  }));
  // One daemon serves, and every job goes out once. The first job is queued
  // while the pass that the new directory started may have read the printer
  // list before the printer's entry was added: it must still be sent.
  std::string dir = sandbox.PrinterDir("p1");
  chmod(dir.c_str(), 0777);
  for (int n = 1; n <= 3; ++n)
    sandbox.QueueNetworkJob("p1", std::to_string(n) + ".a", "job " + std::to_string(n), printer);
  for (int n = 1; n <= 3; ++n) chmod((dir + "/D" + std::to_string(n) + ".a").c_str(), 0666);
  ASSERT_TRUE(printer.JobClosed(3)) << "printer:\n"
                                    << printer.Events() << "daemon log:\n"
                                    << sandbox.DaemonErrors()
                                    << "spool: " << testing::PrintToString(ListDir(dir));
  std::set<std::string> received = {printer.Job(1), printer.Job(2), printer.Job(3)};
  EXPECT_EQ(received, (std::set<std::string>{"job 1", "job 2", "job 3"}));
  EXPECT_TRUE(sandbox.JobGone("p1", "3.a"));
  EXPECT_EQ(sandbox.ServingDaemons().size(), 1u);
  std::string events = printer.Events();
  EXPECT_EQ(events.find("connect 4"), std::string::npos) << events;
}

// Root daemons started again and again while a user's daemon serves without
// the lock: the first takes over, the later ones give way to it, and one
// daemon, root's, is left serving. New directories in the spool root wake
// the daemons for a pass (and a look at the lock) again and again meanwhile.
TEST(SingleDaemonTest, RepeatedRootStartsBesideAUsersDaemonLeaveRootsDaemonAlone) {
  DaemonSandbox sandbox("0.001");
  Emulator& printer = sandbox.AddEmulator(2);
  OpenToNobody(sandbox);
  ASSERT_TRUE(sandbox.StartDaemon(kAsNobody));
  ASSERT_TRUE(WaitFor([&] { return sandbox.ServingDaemons().size() == 1; }));
  std::vector<pid_t> users = sandbox.ServingDaemons();
  std::atomic<bool> starting{true};
  std::thread waker([&] {
    for (int n = 0; starting; ++n) {
      std::string dir = sandbox.SpoolRoot() + "/wake" + std::to_string(n % 50);
      mkdir(dir.c_str(), 0755);
      rmdir(dir.c_str());
    }
  });
  for (int start = 0; start < 5; ++start) {
    RunOptions options;
    options.env = sandbox.env();
    EXPECT_EQ(test::Run({sandbox.root() + "/site/app/VPrintD"}, options).status, 0);  // root
  }
  starting = false;
  waker.join();
  ASSERT_TRUE(WaitFor([&] { return sandbox.ServingDaemons().size() == 1; }));
  EXPECT_NE(sandbox.ServingDaemons(), users);
  std::string dir = sandbox.PrinterDir("p1");
  chmod(dir.c_str(), 0777);
  sandbox.QueueNetworkJob("p1", "1.a", "served", printer);
  ASSERT_TRUE(printer.JobClosed(1));
  EXPECT_EQ(printer.Job(1), "served");
}

TEST(SingleDaemonTest, AUsersLockKeepsNoRootDaemonOut) {
  DaemonSandbox sandbox;
  Emulator& printer = sandbox.AddEmulator(2);
  OpenToNobody(sandbox);
  std::string lock = sandbox.SpoolRoot() + "/.VPrintD.lock";
  WriteFile(lock, "", 0644);
  std::vector<std::string> holder = kAsNobody;
  holder.insert(holder.end(), {"flock", "-s", lock, "sleep", "60"});
  Child user(holder);
  ASSERT_TRUE(WaitFor([&] { return ReadFile("/proc/locks").find("FLOCK") != std::string::npos; }));
  sandbox.QueueNetworkJob("p1", "1.a", "served", printer);
  ASSERT_TRUE(sandbox.StartDaemon());
  ASSERT_TRUE(printer.JobClosed(1));
  EXPECT_EQ(printer.Job(1), "served");
  EXPECT_EQ(sandbox.ServingDaemons().size(), 1u);
}

TEST(SingleDaemonTest, AnOrphanSenderKeepsNoDaemonOutAndIsEnded) {
  DaemonSandbox sandbox;
  Emulator* printer = &sandbox.AddEmulator(2, {"--silent"});
  sandbox.QueueNetworkJob("p1", "1.a", "once", *printer);
  ASSERT_TRUE(sandbox.StartDaemon());
  ASSERT_TRUE(WaitFor([&] { return sandbox.Daemons().size() == 2 && sandbox.ServingDaemons().size() == 1; }));
  std::vector<pid_t> daemon = sandbox.ServingDaemons();  // the daemon; the other is its sender
  kill(daemon[0], SIGKILL);
  waitpid(daemon[0], nullptr, 0);
  ASSERT_TRUE(WaitFor([&] { return sandbox.Daemons().size() == 1; }));  // the orphan sender
  pid_t orphan = sandbox.Daemons()[0];

  ASSERT_TRUE(sandbox.StartDaemon({}, false));
  ASSERT_TRUE(WaitFor([&] { return sandbox.ServingDaemons().size() == 1; }));
  EXPECT_TRUE(WaitFor([&] { return kill(orphan, 0) != 0 || waitpid(orphan, nullptr, WNOHANG) == orphan; }));
  printer->Stop();
  printer = &sandbox.AddEmulator(2);
  ASSERT_TRUE(printer->JobClosed(1));
  EXPECT_EQ(printer->Job(1), "once");
  EXPECT_TRUE(sandbox.JobGone("p1", "1.a"));
  EXPECT_EQ(printer->Events().find("connect 2"), std::string::npos);
}

TEST(SingleDaemonTest, ABackgroundDaemonLeavesItsStartersTerminalAndLogs) {
  DaemonSandbox sandbox;
  ASSERT_TRUE(sandbox.StartDaemon());
  ASSERT_TRUE(WaitFor([&] { return sandbox.ServingDaemons().size() == 1; }));  // its own session
  std::vector<pid_t> daemon = sandbox.ServingDaemons();
  std::string fd = "/proc/" + std::to_string(daemon[0]) + "/fd/";
  char target[4096];
  auto link = [&](const char* n) {
    ssize_t got = readlink((fd + n).c_str(), target, sizeof target - 1);
    return std::string(target, got > 0 ? static_cast<size_t>(got) : 0);
  };
  EXPECT_EQ(link("0"), "/dev/null");
  EXPECT_EQ(link("1"), sandbox.SpoolRoot() + "/VPrintD.log");
  EXPECT_EQ(link("2"), sandbox.SpoolRoot() + "/VPrintD.log");
  std::string dir = sandbox.PrinterDir("lab1");
  WriteFile(dir + "/D1.a", "data");
  WriteFile(dir + "/C1.a", "printer1 NIS");
  ASSERT_TRUE(WaitFor([&] { return !FileExists(dir + "/C1.a"); }));
  EXPECT_EQ(sandbox.DaemonErrors(), "Error: invalid VPrintD control file for lab1\n");
  EXPECT_EQ(ReadFile(sandbox.root() + "/daemon.err"), "");  // nothing on the starter's streams
}

}  // namespace
}  // namespace vprint::test
