// The daemon and its stop tool take no arguments: with any argument they
// print one usage line, end with status 2, and neither start nor stop a
// daemon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/daemon_sandbox.hpp"

namespace vprint::test {
namespace {

const std::vector<std::string> kArguments[] = {{"--help"}, {"-h"}, {"start"}, {"a", "b"}};

size_t LineCount(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(DaemonArgumentsTest, AnyArgumentStartsNoDaemon) {
  DaemonSandbox sandbox;
  for (const auto& arguments : kArguments) {
    std::vector<std::string> command{BinPath(kDaemonName)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    RunOptions options;
    options.env = sandbox.env();
    const RunResult run = test::Run(command, options);
    EXPECT_EQ(run.status, 2) << arguments[0];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("usage: VPrintD", 0), 0u) << run.err;
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
  }
  // A daemon would have put its lock into the spool root and be running now.
  EXPECT_FALSE(FileExists(sandbox.SpoolRoot() + "/.VPrintD.lock"));
  EXPECT_TRUE(FindProcesses(kDaemonName).empty());
}

TEST(DaemonArgumentsTest, AnyArgumentStopsNothing) {
  DaemonSandbox sandbox;
  ASSERT_TRUE(sandbox.StartDaemon());
  const std::vector<pid_t> running = sandbox.Daemons();
  for (const auto& arguments : kArguments) {
    std::vector<std::string> command{BinPath("VPrintDStop")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const RunResult run = test::Run(command);
    EXPECT_EQ(run.status, 2) << arguments[0];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("usage: VPrintDStop", 0), 0u) << run.err;
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
  }
  EXPECT_EQ(sandbox.Daemons(), running);
  // Without an argument the tool does its work.
  const RunResult stop = test::Run({BinPath("VPrintDStop")});
  EXPECT_EQ(stop.status, 0);
  EXPECT_NE(stop.out.find("killed VPrintD " + std::to_string(running.front())), std::string::npos)
      << stop.out;
}

}  // namespace
}  // namespace vprint::test
