// Runs of the built installer with diskettes, through the stand-in drive
// of tests/fixtures/setup/bin (volcheck, eject): reading a set diskette by
// diskette, the wrong diskette, a refused eject, and writing a new set.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/setup_sandbox.hpp"

namespace vprint::test {
namespace {

// Answers to setup's prompts for a default installation (choice 1, an empty line, then y); each
// test puts one extra newline in front for every diskette prompt it expects.
constexpr char kInstallDefault[] = "1\n\ny\n";

class SetupDisketteTest : public ::testing::Test {
 protected:
  // Every test starts with a fresh diskette set, which disk(n) names as the directory diskN under
  // the sandbox root.
  void SetUp() override { box_.MakeDiskettes(); }
  std::string disk(int n) const { return box_.root() + "/disk" + std::to_string(n); }
  // Each search resumes one character after the last match, so overlapping matches count: "aa" in
  // "aaa" gives 2.
  int Count(const std::string& text, const std::string& part) const {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
  SetupSandbox box_;
};

TEST_F(SetupDisketteTest, InstallsFromTheDisketteSetAskingForEachDiskette) {
  box_.Insert(disk(1));
  box_.QueueDiskettes({disk(2)});
  // The built setup has no "installfrom" beside it: it reads diskettes.
  const RunResult run = box_.RunSetup(std::string("\n") + kInstallDefault);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "Reading diskette 1\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "Reading diskette 2\n")) << run.out;
  EXPECT_EQ(Count(run.out, "Please insert install diskette 2 and press enter\n"), 1);
  box_.ExpectInstalled(box_.defaultApp());
  // Diskette 1 went out to make room for diskette 2, which went out at the end.
  EXPECT_EQ(ReadFile(box_.drive("ejected/1/pkg_tar.z1")), box_.pieces()[0]);
  EXPECT_EQ(ReadFile(box_.drive("ejected/2/pkg_tar.z2")), box_.pieces()[1]);
}

TEST_F(SetupDisketteTest, WrongDisketteIsEjectedAndAskedForAgain) {
  box_.Insert(disk(1));
  // Diskette 1 is queued first, so the first request for diskette 2 gets the wrong diskette and
  // must be repeated; hence the two leading newlines.
  box_.QueueDiskettes({disk(1), disk(2)});
  const RunResult run = box_.RunSetup(std::string("\n\n") + kInstallDefault, {"manual"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(Count(run.out, "Please insert install diskette 2 and press enter\n"), 2);
  EXPECT_EQ(ReadFile(box_.sys("/tmp/VantraInstall/pkg_tar.z2")), box_.pieces()[1]);
  // The wrong diskette is ejected and checked again, diskette 2 is checked, and then it is ejected
  // at the end: three ejects, two volchecks.
  EXPECT_EQ(ReadFile(box_.drive("events")), "eject -f\nvolcheck \neject -f\nvolcheck \neject -f\n");
  box_.ExpectInstalled(box_.defaultApp());
}

TEST_F(SetupDisketteTest, RefusedEjectAsksTheUserToFreeTheDrive) {
  box_.Insert(disk(1));
  box_.QueueDiskettes({disk(2)});
  WriteFile(box_.drive("refusals"), "2\n");
  const RunResult run = box_.RunSetup("\n\n\ne\n", {"manual"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // The refused eject prompts the user twice, yet the second piece still arrives.
  EXPECT_EQ(
      Count(run.out,
            "Unable to eject diskette.\nPlease exit out of any other application (filemanager, shell) that "
            "may be using the floppy drive. and press enter\n"),
      2);
  EXPECT_EQ(ReadFile(box_.sys("/tmp/VantraInstall/pkg_tar.z2")), box_.pieces()[1]);
  // The drive's error text is kept in the installer's Msg file.
  EXPECT_TRUE(Has(ReadFile(box_.sys("/tmp/VantraInstall/Msg")), "eject: device busy\n"));
}

TEST_F(SetupDisketteTest, FirstDisketteWithoutListEndsTheRun) {
  // Nothing is inserted and no input is given, so setup stops at once with status 1.
  const RunResult run = box_.RunSetup("");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ERROR: can't locate install diskette 0\n");
}

TEST_F(SetupDisketteTest, EndOfInputWhileWaitingForADisketteEndsTheRun) {
  box_.Insert(disk(1));
  // Input ends while setup waits for diskette 2, which also ends with status 1.
  const RunResult run = box_.RunSetup("");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Has(run.out, "Please insert install diskette 2"));
}

TEST_F(SetupDisketteTest, CreatedDisketteSetInstalls) {
  const std::string site = box_.root() + "/source";
  box_.MakeSite(site);
  MakeDirs(box_.root() + "/blank1");
  MakeDirs(box_.root() + "/blank2");
  WriteFile(box_.root() + "/blank1/old-file", "left from before");
  // blank1 holds a stale file, so the listing below shows that creating a diskette leaves only the
  // set's own files.
  box_.QueueDiskettes({"-", box_.root() + "/blank1", box_.root() + "/blank2"});
  const RunResult create = box_.RunSetup("3\n\ne\n", {}, site + "/setup");
  ASSERT_EQ(create.status, 0) << create.out << create.err;
  EXPECT_TRUE(Has(create.out, "\nCreating diskette 1 ")) << create.out;
  EXPECT_EQ(Count(create.out, "\nPlease insert DOS formatted diskette (1) and press enter"), 1) << create.out;
  EXPECT_TRUE(Has(create.out, "\nCreating diskette 2 "));
  // Only the first diskette is asked for by number.
  EXPECT_FALSE(Has(create.out, "diskette (2)"));
  EXPECT_EQ(ListDir(box_.drive("ejected/1")),
            (std::vector<std::string>{"disks", "installfrom", "pkg_tar.z1", "setup", "setup.hlp"}));
  // The installfrom file marks the new set as one that reads diskettes.
  EXPECT_EQ(ReadFile(box_.drive("ejected/1/installfrom")), "diskette");
  EXPECT_EQ(ListDir(box_.drive("ejected/2")), std::vector<std::string>{"pkg_tar.z2"});

  // The new set installs, run from its first diskette.
  const std::string one = box_.drive("ejected/1"), two = box_.drive("ejected/2");
  box_.Insert(one);
  box_.QueueDiskettes({two});
  // The setup copied onto diskette 1 runs from the drive, with diskette 2 queued.
  const RunResult install = box_.RunSetup(std::string("\n") + kInstallDefault, {}, box_.floppy() + "/setup");
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  box_.ExpectInstalled(box_.defaultApp());
}

}  // namespace
}  // namespace vprint::test
