// How often VPrintD and its senders open a job's data file: once for each
// delivery, when the daemon checks the job before it starts the sender; the
// sender sends from the descriptor it inherits and never opens the file again
// by name, so a file swapped in after the check is never sent. Watched with
// strace attached to the serving daemon and following it into its senders.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/e2e/daemon_sandbox.hpp"

namespace vprint::test {
namespace {

// The calls of an strace log that open the file named `name` (the whole name
// or its last part), one per line.
std::string OpensOf(const std::string& log, const std::string& name) {
  std::string opens;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("open") == std::string::npos) continue;
    if (line.find("/" + name + "\"") != std::string::npos ||
        line.find("\"" + name + "\"") != std::string::npos)
      opens += line + "\n";
  }
  return opens;
}

int CountLines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(DaemonOpensTest, EachDeliveryOpensTheDataFileOnce) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  DaemonSandbox sandbox;
  Emulator& printer = sandbox.AddEmulator(2);
  ASSERT_TRUE(sandbox.StartDaemon());
  ASSERT_TRUE(WaitFor([&] { return sandbox.ServingDaemons().size() == 1; }));
  const std::string log = sandbox.root() + "/strace.log", messages = sandbox.root() + "/strace.err";
  Child tracer({"strace", "-f", "-e", "trace=open,openat,openat2,creat,clone,clone3,fork,vfork", "-o", log,
                "-p", std::to_string(sandbox.ServingDaemons().front())},
               {}, "", messages);
  ASSERT_TRUE(WaitFor([&] { return ReadFile(messages).find("attached") != std::string::npos; }))
      << ReadFile(messages);

  const std::string jobs[] = {"101.first.ps", "102.second.ps"};
  for (int i = 0; i < 2; ++i) {
    const std::string data = JobBytes(200000 + i);
    sandbox.QueueNetworkJob("lab1", jobs[i], data, printer);
    ASSERT_TRUE(sandbox.JobGone("lab1", jobs[i]));
    ASSERT_TRUE(printer.JobClosed(i + 1));
    EXPECT_EQ(printer.Job(i + 1), data);
  }
  tracer.Kill(SIGINT);  // strace lets go of the daemon and ends
  tracer.Wait();

  const std::string trace = ReadFile(log);
  ASSERT_NE(trace.find("clone"), std::string::npos) << "no sender was traced";
  for (const std::string& job : jobs) {
    const std::string opens = OpensOf(trace, "D" + job);
    EXPECT_EQ(CountLines(opens), 1) << opens;
    EXPECT_GE(CountLines(OpensOf(trace, "C" + job)), 1)
        << job;  // the control file is read by name, the data file not again
  }
  EXPECT_EQ(sandbox.DaemonErrors(), "");
}

}  // namespace
}  // namespace vprint::test
