#include "admin/vprm.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

// Who may remove which job, as vprm decides before it removes anything: the
// owner word must be the user's name exactly, root takes any job, and "-
// user" narrows either to that user's jobs.
TEST(VprmRuleTest, WhoMayRemoveWhichJob) {
  struct Case {
    bool isRoot;
    const char* user;
    const char* owner;
    const char* onlyOwner;
    bool takes;
  } cases[] = {
      {true, "root", "alice", "", true},
      {true, "root", "", "", true},  // no owner word: root's alone
      {false, "alice", "alice", "", true},
      {false, "alice", "bob", "", false},
      {false, "alice", "", "", false},
      {false, "alice", "alicex", "", false},  // no prefix match
      {false, "alice", "Alice", "", false},   // no case folding
      {false, "", "", "", false},             // a user without a name owns nothing
      {false, "root", "root", "", true},      // a user called root by name only: like any user
      {true, "root", "alice", "alice", true},
      {true, "root", "bob", "alice", false},
      {false, "alice", "alice", "alice", true},
      {false, "alice", "bob", "bob", false},  // naming another user grants nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " / " + c.owner + " / " + c.onlyOwner);
    EXPECT_EQ(VprmTakesJob(c.isRoot, c.user, c.owner, c.onlyOwner), c.takes);
  }
}

// The count and errno that vprm turns into its message and exit status.
TEST(VprmRuleTest, DeletePrintJobCountsFilesAndKeepsTheReason) {
  test::TempDir dir;
  test::WriteFile(dir / "C1.a", "h NIS D1.a alice");
  test::WriteFile(dir / "D1.a", "x");
  test::WriteFile(dir / "C2.b", "h NIS D2.b alice");  // its data file is gone
  testing::internal::CaptureStdout();
  EXPECT_EQ(DeletePrintJob(dir.path().c_str(), "1.a", true), 2);
  EXPECT_EQ(DeletePrintJob(dir.path().c_str(), "2.b", false), 1);
  EXPECT_EQ(DeletePrintJob(dir.path().c_str(), "3.none", true), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "removed 1.a\nremoved 2.b\n");
  EXPECT_EQ(test::ListDir(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace vprint
