// VPrintDStop against a running daemon: it kills the daemon and its
// senders, leaves the job in the spool, and a new daemon sends it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/daemon_sandbox.hpp"

namespace vprint::test {
namespace {

// Collects the text after each "killed VPrintD " up to the end of its line. For "killed VPrintD
// 12\nkilled VPrintD 13\n" it returns {"12", "13"}. Duplicate ids collapse in the set.
std::set<std::string> KilledIds(const std::string& out) {
  std::set<std::string> ids;
  size_t at = 0;
  while ((at = out.find("killed VPrintD ", at)) != std::string::npos) {
    at += std::string("killed VPrintD ").size();
    ids.insert(out.substr(at, out.find('\n', at) - at));
  }
  return ids;
}

TEST(StopTest, WithoutADaemonThereIsNothingToDo) {
  // Waits up to 10 seconds for daemons from earlier tests to exit, since VPrintDStop acts on any
  // process with the daemon's name.
  ASSERT_TRUE(WaitFor([] { return FindProcesses(kDaemonName).empty(); }, std::chrono::seconds(10)));
  RunResult result = test::Run({BinPath("VPrintDStop")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out + result.err, "");
}

TEST(StopTest, StoppingDuringATransmissionLosesNothing) {
  DaemonSandbox sandbox;
  // The read delay slows the emulator, so the 200000-byte job is still in transfer when the stop
  // runs.
  Emulator& slow = sandbox.AddEmulator(2, {"--read-delay-ms", "5"});
  std::string job = JobBytes(200000);
  sandbox.QueueNetworkJob("p1", "1.a", job, slow);
  ASSERT_TRUE(sandbox.StartDaemon());
  // The status shows a sent percentage only once the transmission has begun.
  ASSERT_TRUE(WaitFor([&] { return sandbox.Status("p1").find("% sent.") != std::string::npos; }));
  std::vector<pid_t> running = sandbox.Daemons();
  ASSERT_EQ(running.size(), 2u);  // the daemon and its sender

  RunResult stop = test::Run({BinPath("VPrintDStop")});
  EXPECT_EQ(stop.status, 0);
  std::set<std::string> expected;
  for (pid_t pid : running) expected.insert(std::to_string(pid));
  EXPECT_EQ(KilledIds(stop.out), expected) << stop.out;
  // Two lines, one for each killed process, and nothing else.
  EXPECT_EQ(std::count(stop.out.begin(), stop.out.end(), '\n'), 2);
  EXPECT_EQ(stop.err, "");
  // The emulator sees job 1's connection closed once the sender is killed.
  ASSERT_TRUE(slow.JobClosed(1));
  sandbox.StopDaemon();  // reaps what was killed
  EXPECT_TRUE(sandbox.Daemons().empty());
  EXPECT_TRUE(FileExists(sandbox.PrinterDir("p1") + "/C1.a")) << sandbox.DaemonErrors() << slow.Events();
  EXPECT_TRUE(FileExists(sandbox.PrinterDir("p1") + "/D1.a"));

  // A new daemon finds the job files still in the spool and sends them as job 2.
  ASSERT_TRUE(sandbox.StartDaemon());
  ASSERT_TRUE(slow.JobClosed(2));
  EXPECT_EQ(slow.Job(2), job);  // sent again from the start
  EXPECT_TRUE(sandbox.JobGone("p1", "1.a"));
}

TEST(StopTest, AUserWhoMayNotSignalTheDaemonGetsAnError) {
  DaemonSandbox sandbox;
  ASSERT_TRUE(sandbox.StartDaemon());
  RunResult stop =
      test::Run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", BinPath("VPrintDStop")});
  EXPECT_EQ(stop.status, 1);
  EXPECT_EQ(stop.out, "");
  EXPECT_EQ(stop.err, "VPrintDStop ERROR: Operation not permitted\n");
  // The daemon keeps running after the refused stop.
  EXPECT_EQ(sandbox.Daemons().size(), 1u);
}

}  // namespace
}  // namespace vprint::test
