// The installer's link into CUPS's backend directory, in a sandbox root.
#include "setup/printservice.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "common/seams.hpp"
#include "setup/manifest.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

class LinkCupsBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeDirs(app());
    setenv("VPRINT_SYSROOT", root_.path().c_str(), 1);
    ReloadSeams();
  }
  void TearDown() override {
    unsetenv("VPRINT_SYSROOT");
    ReloadSeams();
  }
  std::string app() const { return root_ / "opt/Vantra/vpxx"; }
  std::string backendDir() const { return root_ / "usr/lib/cups/backend"; }
  // Returns the symlink's target, or "" when there is no link. The buffer is zeroed and readlink
  // is given one byte less than its size, so the target is always terminated.
  std::string LinkTarget() const {
    char target[PATH_MAX] = {};
    return readlink((backendDir() + "/vprint").c_str(), target, sizeof target - 1) > 0 ? target : "";
  }

  test::TempDir root_;
};

TEST_F(LinkCupsBackendTest, LinksTheBackendReplacingAnOldOne) {
  test::WriteFile(app() + "/vprint", "#!/bin/sh\n", 0755);
  test::MakeDirs(backendDir());
  // A regular file already stands where the link goes and must be replaced by it.
  test::WriteFile(backendDir() + "/vprint", "an older copy", 0755);
  LinkCupsBackend(app());
  EXPECT_EQ(LinkTarget(), app() + "/vprint");
  LinkCupsBackend(app());  // installing again keeps one link
  EXPECT_EQ(LinkTarget(), app() + "/vprint");
  EXPECT_EQ(test::ListDir(backendDir()), (std::vector<std::string>{"vprint"}));
  // The link's path is also the last entry recorded in InstalledFiles.
  EXPECT_EQ(InstalledFiles().back(), backendDir() + "/vprint");
}

TEST_F(LinkCupsBackendTest, NothingWithoutCupsOrWithoutTheProgram) {
  test::WriteFile(app() + "/vprint", "#!/bin/sh\n", 0755);
  LinkCupsBackend(app());  // no backend directory: CUPS is not installed
  EXPECT_FALSE(test::FileExists(root_ / "usr/lib/cups"));
  test::MakeDirs(backendDir());
  // The backend directory now exists, but elsewhere holds no vprint program, so no link is made.
  LinkCupsBackend(root_ / "elsewhere");  // a package without the backend
  EXPECT_TRUE(test::ListDir(backendDir()).empty());
}

}  // namespace
}  // namespace vprint
