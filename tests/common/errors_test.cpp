/*
 * Checks the two error reporters. SysError prints the program name set with SetMyName, the message
 * and the text of errno, then exits with 1. ErrorMsg always forms its message in the shared Line
 * buffer. It prints only the warning level, exits with the caller's status for the fatal level,
 * and returns for the other levels.
 */
#include "common/errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vprint {
namespace {

TEST(SysErrorDeathTest, ReportsTheMessageAndTheSystemErrorThenExitsWithOne) {
  SetMyName("vprm");
  EXPECT_EXIT(
      {
        errno = ENOENT;
        SysError("can't open file, %s", "/no/such");
      },
      ::testing::ExitedWithCode(1), "^\nvprm: can't open file, /no/such : No such file or directory\n$");
}

TEST(ErrorMsg, QuietAndWarningLevelsReturn) {
  struct {
    int level;
    const char* expected;
  } cases[] = {{kLevelQuiet, ""}, {kLevelWarning, "WARNING: disk 7 full\n"}, {3, ""}, {-1, ""}};
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    ErrorMsg(c.level, 1, "disk %d %s", 7, "full");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected) << "level " << c.level;
    EXPECT_STREQ(Line, "disk 7 full") << "the message is formed in Line";
  }
}

TEST(ErrorMsgDeathTest, FatalLevelExitsWithTheCallersStatus) {
  for (int status : {0, 1}) {
    EXPECT_EXIT(ErrorMsg(kLevelFatal, status, "can't open file, %s", "x.cfg"),
                ::testing::ExitedWithCode(status), "^ERROR: can't open file, x.cfg\n$");
  }
}

TEST(ErrorMsg, LongMessagesAreCutToTheLineBuffer) {
  const std::string huge(100000, 'm');
  ErrorMsg(kLevelQuiet, 0, "%s", huge.c_str());
  // A message of 100000 characters is cut to kLineSize - 1 characters, leaving room in Line for
  // the terminating null.
  EXPECT_EQ(std::strlen(Line), static_cast<size_t>(kLineSize - 1));
}

}  // namespace
}  // namespace vprint
