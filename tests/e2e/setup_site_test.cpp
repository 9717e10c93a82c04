// Runs of the built installer against an installation site in a sandbox
// VPRINT_SYSROOT: installing, creating a site, the existing installation,
// the work directory arguments and the failures that end a run.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/setup_sandbox.hpp"

namespace vprint::test {
namespace {

// Menu answers: install, accept the offered directory.
constexpr char kInstallDefault[] = "1\n\ny\n";

class SetupSiteTest : public ::testing::Test {
 protected:
  // Each test starts from a fresh site under the sandbox root.
  void SetUp() override { box_.MakeSite(site()); }
  std::string site() const { return box_.root() + "/source"; }
  // Runs the site's copy of setup, so the installer takes the site as its source.
  RunResult RunFromSite(const std::string& input, const std::vector<std::string>& arguments = {}) const {
    return box_.RunSetup(input, arguments, site() + "/setup");
  }
  SetupSandbox box_;
};

TEST_F(SetupSiteTest, InstallsFromTheSiteItRunsFrom) {
  const RunResult run = RunFromSite(kInstallDefault);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "Install Print Driver and Utilities"));
  EXPECT_TRUE(Has(run.out, "Enter the new installation directory [" + box_.sys("/opt") + "]: "));
  box_.ExpectInstalled(box_.defaultApp());
  // The clean-up leaves nothing of the run in the work directory but the log.
  EXPECT_EQ(ListDir(box_.sys("/tmp")), std::vector<std::string>{"setup.log"});
}

TEST_F(SetupSiteTest, InstallsIntoATypedDirectory) {
  const std::string base = box_.root() + "/base dir";
  // The typed base contains a space; the empty line and y follow as in the default answers.
  const RunResult run = RunFromSite("1\n" + base + "\n\ny\n");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string app = base + "/Vantra/vpxx";
  // Because the path contains a space, the installed scripts must quote it, so ExpectInstalled
  // compares them with the single-quoted word.
  box_.ExpectInstalled(app, "'" + app + "'");
  // The quoted name reaches the installed front end through the wrapper.
  RunOptions options;
  options.cwd = box_.root();
  const RunResult wrapper = test::Run({box_.sys("/usr/bin/vprint"), "-Plab1", "my report"}, options);
  // The wrapper must pass "my report" on as one argument, so the front end reports 2 arguments.
  EXPECT_EQ(wrapper.out,
            "front end in " + app + " from " + box_.root() + " with 2 arguments: -Plab1 my report\n");
}

TEST_F(SetupSiteTest, ExistingInstallationIsOfferedAndReused) {
  const std::string base = box_.root() + "/first";
  ASSERT_EQ(RunFromSite("1\n" + base + "\n\ny\n").status, 0);
  const std::string existing =
      "\nExisting installation directory [" + base + "]\n Do you want to use " + base + "? [y/n] ";
  // answers[2] is the reply to the reuse question. n draws a warning, and the following y still
  // installs into the same base.
  for (const char* answers : {"1\ny\n", "1\nn\ny\n"}) {
    // Removes the admin tool's marker so that each pass checks its own vpadmin update.
    std::remove((base + "/Vantra/vpxx/vpadmin.ran").c_str());
    const RunResult run = RunFromSite(answers);
    ASSERT_EQ(run.status, 0) << answers << run.out << run.err;
    EXPECT_TRUE(Has(run.out, existing)) << run.out;
    EXPECT_FALSE(Has(run.out, "Enter the new installation directory")) << answers;
    EXPECT_EQ(Has(run.out, "Warning defining another installation directory"), answers[2] == 'n');
    box_.ExpectInstalled(base + "/Vantra/vpxx");
  }
}

TEST_F(SetupSiteTest, CreatedSiteInstallsLikeTheOriginal) {
  // 2 creates a site inside the typed directory; the final e leaves the menu.
  const RunResult create = RunFromSite("2\n" + box_.root() + "/sites\n\ny\ne\n");
  ASSERT_EQ(create.status, 0) << create.out << create.err;
  const std::string site = box_.root() + "/sites/X86PagerraVpxxInstall";
  EXPECT_TRUE(Has(create.out, "Buf = " + site + "\n"));
  EXPECT_EQ(ModeOf(site), 0755);  // root installs from it later: only its maker writes there
  EXPECT_EQ(ReadFile(site + "/installfrom"), "installation site");
  EXPECT_EQ(ReadFile(site + "/disks"), kDisksList);
  // The joined pieces must equal the sandbox's, wherever the installer cuts them.
  EXPECT_EQ(ReadFile(site + "/pkg_tar.z1") + ReadFile(site + "/pkg_tar.z2"),
            box_.pieces()[0] + box_.pieces()[1]);
  EXPECT_EQ(ModeOf(site + "/setup"), 0755);
  EXPECT_TRUE(FileExists(site + "/setup.hlp"));
  // The archive itself was not in the work directory: only a warning.
  EXPECT_EQ(ReadFile(site + "/X86PagerraVpxx.tar.Z"), "");

  // Installs from the created site's own copy of setup.
  const RunResult install = box_.RunSetup(kInstallDefault, {}, site + "/setup");
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  box_.ExpectInstalled(box_.defaultApp());
}

TEST_F(SetupSiteTest, ManualKeepsTheWorkAreaInTheGivenWorkDirectory) {
  const std::string work = box_.root() + "/work";
  MakeDirs(work);
  // manual is accepted either before or after the work directory.
  for (const auto& arguments :
       {std::vector<std::string>{"manual", work}, std::vector<std::string>{work, "manual"}}) {
    const RunResult run = RunFromSite("e\n", arguments);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(ReadFile(work + "/VantraInstall/disks"), kDisksList);
    EXPECT_EQ(ReadFile(work + "/VantraInstall/pkg_tar.z2"), box_.pieces()[1]);
    // The work area goes into the given directory and never into the sysroot's /tmp.
    EXPECT_FALSE(FileExists(box_.sys("/tmp/VantraInstall")));
  }
  // Without manual the same work directory is cleaned up.
  ASSERT_EQ(RunFromSite("e\n", {work}).status, 0);
  EXPECT_FALSE(FileExists(work + "/VantraInstall"));
}

TEST_F(SetupSiteTest, UserOtherThanRootLeavesTheMenuWithoutInstalling) {
  RunOptions options = box_.Options();
  // The nonroot fixture directory comes first in PATH, so its commands make the installer see a
  // user other than root.
  options.env["PATH"] = FixturePath("setup/nonroot") + ":" + options.env["PATH"];
  options.input = "1\n";
  const RunResult run = test::Run({site() + "/setup"}, options);
  // Leaving the menu this way is not a failure, so the status is 0.
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Has(run.out, "bob is logged in\nYou must become root to run setup\n")) << run.out;
  EXPECT_FALSE(FileExists(box_.sys("/opt")));
  EXPECT_FALSE(FileExists(box_.sys("/tmp/VantraInstall")));
}

TEST_F(SetupSiteTest, FailuresBeforeTheMenuEndTheRun) {
  const RunResult missing = RunFromSite("", {box_.root() + "/nowhere"});
  // A work directory that does not exist gives status 2, with the message on stdout.
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "ERROR: can't locate file, " + box_.root() + "/nowhere\n");

  RunOptions lowSpace = box_.Options();
  // The lowspace commands come first in PATH and make the space check fail, which gives status 1.
  lowSpace.env["PATH"] = FixturePath("setup/lowspace") + ":" + lowSpace.env["PATH"];
  const RunResult low = test::Run({site() + "/setup"}, lowSpace);
  EXPECT_EQ(low.status, 1);
  EXPECT_TRUE(Has(low.out, "There isn't enough space in " + box_.sys("/tmp") + " to perform")) << low.out;

  // Without the disks list, the run ends with status 1 before the menu.
  std::remove((site() + "/disks").c_str());
  const RunResult noList = RunFromSite("");
  EXPECT_EQ(noList.status, 1);
  EXPECT_EQ(noList.err, "ERROR: can't open file, " + site() + "/disks\n\n");
}

TEST_F(SetupSiteTest, BrokenArchiveEndsTheInstallation) {
  // A corrupt second piece makes the unpacking fail, which gives status 1 and leaves no
  // installation directory.
  WriteFile(site() + "/pkg_tar.z2", "not the second piece");
  const RunResult run = RunFromSite(kInstallDefault);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_TRUE(Has(run.err, "ERROR: a command failed")) << run.err;
  EXPECT_FALSE(FileExists(box_.defaultApp()));
}

}  // namespace
}  // namespace vprint::test
