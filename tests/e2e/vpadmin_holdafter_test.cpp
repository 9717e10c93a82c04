// vpadmin hold-after: the per-queue number of failed attempts that holds a
// job, kept beside the printer list without touching it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/testsupport.hpp"

namespace vprint::test {
namespace {

// Each test gets a fresh TempDir used as VPRINT_SYSROOT, holding a copy of the built vpadmin under
// opt/Vantra/vpxx and a two-queue printer list beside it, so no run touches the real installation.
class VpadminHoldAfterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(root_ / "opt/Vantra/vpxx");
    // Copying the binary into the sandbox's application directory with mode 0755 runs it the way
    // it is installed, not from the build tree.
    WriteFile(root_ / "opt/Vantra/vpxx/vpadmin", ReadFile(BinPath("vpadmin")), 0755);
    WriteFile(list(), kList);
  }
  std::string list() const { return root_ / "opt/Vantra/M6zzprinters"; }
  // The hold-after settings file sits next to the printer list; the tests read it directly to see
  // exactly which lines vpadmin wrote.
  std::string settings() const { return root_ / "opt/Vantra/M6zzholdafter"; }
  // The prefix goes in front of the program path, so a wrapper such as setpriv can run vpadmin as
  // another user; VPRINT_SYSROOT points every run at the sandbox.
  RunResult Vpadmin(std::vector<std::string> arguments, const std::vector<std::string>& prefix = {}) const {
    arguments.insert(arguments.begin(), root_ / "opt/Vantra/vpxx/vpadmin");
    arguments.insert(arguments.begin(), prefix.begin(), prefix.end());
    RunOptions options;
    options.env["VPRINT_SYSROOT"] = root_.path();
    return test::Run(arguments, options);
  }

  static constexpr char kList[] =
      "lab1 127.0.0.1 /opt/Vantra/vpxx/ppd/m.ppd NIS\nlab2 127.0.0.2 /opt/Vantra/vpxx/ppd/m.ppd NIS\n";
  TempDir root_;
};

TEST_F(VpadminHoldAfterTest, SetsAndShowsPerQueueAndLeavesTheListAlone) {
  RunResult shown = Vpadmin({"hold-after", "lab1"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  // No settings file exists yet, so the value shown for lab1 is 3.
  EXPECT_EQ(shown.out, "lab1: a job is held after 3 failed attempts that reached the printer\n");
  ASSERT_EQ(Vpadmin({"hold-after", "lab1", "5"}).status, 0);
  ASSERT_EQ(Vpadmin({"hold-after", "lab2", "1"}).status, 0);
  RunResult set = Vpadmin({"hold-after", "lab1", "7"});
  EXPECT_EQ(set.out, "lab1: a job is held after 7 failed attempts that reached the printer\n");
  // lab1 was set twice (5, then 7) but has one line, now after lab2's: the changed entry is
  // written after the others rather than in place.
  EXPECT_EQ(ReadFile(settings()), "lab2 1\nlab1 7\n");
  EXPECT_EQ(ReadFile(list()), kList);
  // Zero, negative, above 1000, non-numeric, empty and a number too large for a 32-bit int must
  // all give the same range message and status 1.
  for (const char* bad : {"0", "-1", "1001", "x", "", "99999999999"}) {
    RunResult refused = Vpadmin({"hold-after", "lab1", bad});
    EXPECT_EQ(refused.status, 1) << bad;
    EXPECT_TRUE(Has(refused.err, "from 1 to 1000")) << bad << refused.err;
  }
  RunResult unknown = Vpadmin({"hold-after", "nosuch", "2"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "vpadmin: nosuch: no such queue in the printer list\n");
  // The refused runs above left the settings exactly as the last accepted change wrote them.
  EXPECT_EQ(ReadFile(settings()), "lab2 1\nlab1 7\n");
}

TEST_F(VpadminHoldAfterTest, OnlyRootSetsIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  // Opening the sandbox root to others lets user 65534 reach the copied vpadmin and read the
  // printer list.
  chmod(root_.path().c_str(), 0755);
  const std::vector<std::string> nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  RunResult refused = Vpadmin({"hold-after", "lab1", "2"}, nobody);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "vpadmin: only root may change the printer settings\n");
  // The refusal creates no settings file; showing the value on the next line still works for the
  // unprivileged user.
  EXPECT_FALSE(FileExists(settings()));
  EXPECT_EQ(Vpadmin({"hold-after", "lab1"}, nobody).status, 0);
}

}  // namespace
}  // namespace vprint::test
