// Installing the files of a package list into the application directory:
// copies, modes, wrappers, and the entries that are refused or fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "common/cmdrun.hpp"
#include "common/logfile.hpp"
#include "common/seams.hpp"
#include "setup/installaction.hpp"
#include "setup/installstate.hpp"
#include "setup/platform.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::FileExists;
using test::RunInChild;
using test::RunResult;
using test::TempDir;
using test::WriteFile;

// Keeps the permission bits together with the setuid, setgid and sticky bits; -1 means stat
// failed, which the tests use as "missing".
int ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

class PackageInstallTest : public ::testing::Test {
 protected:
  // Package files start at mode 0600, so any mode the installer sets shows up as a change. secret
  // lies in work, outside the package directory.
  void SetUp() override {
    test::MakeDirs(root_ / "usr/bin");
    test::MakeDirs(root_ / "work/VantraInstall/pkg/ppd");
    test::MakeDirs(root_ / "app");
    WriteFile(pkg("vprvpxxtty"), "#!/bin/sh\n", 0600);
    WriteFile(pkg("README"), "read me\n", 0600);
    WriteFile(pkg("ppd/m.ppd"), "*PPD\n", 0600);
    WriteFile(root_ / "work/secret", "outside the package\n", 0600);
  }
  std::string pkg(const std::string& name) const { return root_ / ("work/VantraInstall/pkg/" + name); }
  std::string app(const std::string& name) const { return root_ / ("app/" + name); }

  // An empty list writes no pkg.list at all. The run happens in a child with the sandbox root, a
  // scaled-down pause, the log kept in the sandbox, direct commands and installer paths set,
  // because a failing command ends the process.
  RunResult Install(const std::string& list) {
    if (!list.empty()) WriteFile(pkg("pkg.list"), list);
    return RunInChild([&] {
      setenv("VPRINT_SYSROOT", root_.path().c_str(), 1);
      setenv("VPRINT_TIME_SCALE", "0.001", 1);  // no pause after each command
      ReloadSeams();
      InitSysCmdList();
      SetLogPath(root_.path().c_str());  // the commands' log stays in the sandbox
      UseDirectCommands();
      Installer().pTmpDir = root_ / "work";
      Installer().pVantraInstallDir = root_ / "work/VantraInstall";
      Installer().AppDir = root_ / "app";
      InstallPackageFiles();
    });
  }
  TempDir root_;
};

TEST_F(PackageInstallTest, FilesAndDirectoriesGetTheirModesAndWrappers) {
  // The list exercises a CRLF line end, an empty line, a directory entry, an unknown key and a
  // trailing key without a value.
  const RunResult run = Install(
      "vprvpxxtty bat vprint mode 755\r\n"
      "\n"
      "dir ppd mode 750\n"
      "README mode 640 colour blue mode\n");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(ModeOf(app("vprvpxxtty")), 0755);
  EXPECT_EQ(ModeOf(app("ppd")), 0750);
  EXPECT_EQ(test::ReadFile(app("ppd/m.ppd")), "*PPD\n");
  EXPECT_EQ(ModeOf(app("README")), 0640);
  // "bat vprint" also writes a wrapper at usr/bin/vprint with mode 0755 that runs the installed
  // program with the caller's arguments.
  EXPECT_EQ(ModeOf(root_ / "usr/bin/vprint"), 0755);
  EXPECT_NE(test::ReadFile(root_ / "usr/bin/vprint").find(app("vprvpxxtty") + " \"$@\"\n"),
            std::string::npos);
}

TEST_F(PackageInstallTest, NamesAndValuesThatLeaveThePackageAreRefused) {
  // Each line carries a name or value that points outside the package or looks like a command
  // option.
  const RunResult run = Install(
      "../secret mode 666\n"
      "vprvpxxtty bat ../evil mode --reference=/etc/shadow\n"
      "README owner -R group -x mode 600\n");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_FALSE(FileExists(root_ / "secret"));
  // The file outside the package is neither copied nor changed, so it keeps mode 0600.
  EXPECT_EQ(ModeOf(root_ / "work/secret"), 0600);
  EXPECT_FALSE(FileExists(root_ / "usr/evil"));
  EXPECT_EQ(ModeOf(app("vprvpxxtty")), 0600);  // copied, mode left alone
  EXPECT_EQ(ModeOf(app("README")), 0600);
  // Each refused name or value must be named on standard error.
  for (const char* refused : {"../secret", "../evil", "--reference=/etc/shadow", "-R", "-x"})
    EXPECT_NE(run.err.find(refused), std::string::npos) << refused << " not reported:\n" << run.err;
}

TEST_F(PackageInstallTest, MissingPackageFileEndsTheInstallation) {
  // The missing second entry stops the run with status 1: the first entry is already installed
  // with its mode, and the third is never copied.
  const RunResult run = Install("vprvpxxtty mode 755\nmissing mode 755\nREADME mode 644\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("ERROR: a command failed"), std::string::npos) << run.err;
  EXPECT_EQ(ModeOf(app("vprvpxxtty")), 0755);
  EXPECT_FALSE(FileExists(app("README")));
}

TEST_F(PackageInstallTest, MissingPackageListEndsWithStatusZero) {
  // Without a list the installer reports the unopenable file but still ends with status 0.
  const RunResult run = Install("");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "ERROR: can't open file, " + pkg("pkg.list") + "\n");
}

}  // namespace
}  // namespace vprint
