// The per-program log: created for everybody when missing (for root only
// root's), emptied by the first line of a run, reported once and then silent
// when it cannot be opened, and never written through a planted link or into
// another user's file.
#include "common/logfile.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/seams.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::ReadFile;
using test::TempDir;

class LogFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("VPRINT_TIME_SCALE", "0.001", 1);
    ReloadSeams();
    SetMyName("logfile_test");
    InitSysCmdList();
  }
  void SetUp() override {
    CloseLogFile();
    SetLogPath(dir_.path().c_str());
  }
  void TearDown() override { CloseLogFile(); }
  std::string LogPath() const { return dir_ / "logfile_test.log"; }

  TempDir dir_;
};

TEST_F(LogFileTest, MissingLogIsCreatedWithItsModeAndHoldsThePlainLines) {
  PutLogMsg("first %d\n", 1);
  PutLogMsg("%s", "second, no line feed");
  PutLogMsg("\n");
  // The commands that created the log are not in it.
  EXPECT_EQ(ReadFile(LogPath()), "first 1\nsecond, no line feed\n");
  struct stat info;
  ASSERT_EQ(stat(LogPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, geteuid() == 0 ? 0600u : 0666u);
}

TEST_F(LogFileTest, FirstLineOfARunEmptiesTheLogOfAnEarlierRun) {
  test::WriteFile(LogPath(), "earlier run\n", 0644);
  PutLogMsg("this run\n");
  EXPECT_EQ(ReadFile(LogPath()), "this run\n");

  // Closing ends the run: the next line starts the log again.
  CloseLogFile();
  PutLogMsg("next run\n");
  EXPECT_EQ(ReadFile(LogPath()), "next run\n");
}

TEST_F(LogFileTest, LogThatCannotBeOpenedIsReportedOnceThenSilent) {
  std::string missingDir = dir_ / "missing";
  SetLogPath(missingDir.c_str());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  PutLogMsg("lost %d\n", 1);
  PutLogMsg("lost %d\n", 2);
  std::string err = ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(err, "ERROR: couldn't open " + missingDir + "/logfile_test.log\n");
  EXPECT_FALSE(test::FileExists(missingDir));
}

// What another user may leave in a shared log directory: a symbolic link
// (dangling or to a file), a second name of a file, or a file of his own.
TEST_F(LogFileTest, PlantedLinksAndForeignFilesAreRefused) {
  const std::string target = dir_ / "target";
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"symbolic link", [&] { ASSERT_EQ(symlink(target.c_str(), LogPath().c_str()), 0); }},
      {"dangling link",
       [&] {
         std::remove(target.c_str());
         ASSERT_EQ(symlink(target.c_str(), LogPath().c_str()), 0);
       }},
      {"hard link", [&] { ASSERT_EQ(link(target.c_str(), LogPath().c_str()), 0); }},
      {"another user's file",
       [&] {
         test::WriteFile(LogPath(), "his\n", 0666);
         ASSERT_EQ(chown(LogPath().c_str(), 65534, 65534), 0);
       }},
  };
  for (const Case& c : cases) {
    if (c.name == std::string("another user's file") && geteuid() != 0) continue;  // needs root
    CloseLogFile();
    std::remove(LogPath().c_str());
    test::WriteFile(target, "keep\n", 0644);
    c.plant();
    ::testing::internal::CaptureStderr();
    PutLogMsg("secret\n");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "ERROR: couldn't open " + LogPath() + "\n") << c.name;
    EXPECT_FALSE(test::FileExists(target) && ReadFile(target) != "keep\n") << c.name;
    EXPECT_NE(ReadFile(LogPath()), "secret\n") << c.name;
    if (c.name == std::string("dangling link")) {
      EXPECT_FALSE(test::FileExists(target));
    }
  }
}

}  // namespace
}  // namespace vprint
