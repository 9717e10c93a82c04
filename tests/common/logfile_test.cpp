// The per-program log: created for everybody when missing, emptied by the
// first line of a run, reported once and then silent when it cannot be opened.
#include "common/logfile.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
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

TEST_F(LogFileTest, MissingLogIsCreatedForEverybodyAndHoldsThePlainLines) {
  PutLogMsg("first %d\n", 1);
  PutLogMsg("%s", "second, no line feed");
  PutLogMsg("\n");
  // The commands that created the log are not in it.
  EXPECT_EQ(ReadFile(LogPath()), "first 1\nsecond, no line feed\n");
  struct stat info;
  ASSERT_EQ(stat(LogPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666u);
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

}  // namespace
}  // namespace vprint
