/*
 * These tests cover the text-file helpers. OpenInputFile opens one shared input stream and
 * replaces any stream already open. GetFileLine fills the global LineBuf with the next logical
 * line: it joins lines ended by a backslash and a line feed, and it splits overlong text into
 * pieces. It returns 0 at the end, which closes the stream. OpenFile opens or reopens a stream,
 * and on failure it stays quiet, prints a message or ends the process, depending on the level.
 */
#include "common/textfile.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

// Every logical line of a file as GetFileLine returns it.
std::vector<std::string> ReadAll(const std::string& path) {
  std::vector<std::string> lines;
  // A return of 1 means the file opened.
  EXPECT_EQ(OpenInputFile(path.c_str(), kLevelWarning), 1);
  while (GetFileLine()) lines.emplace_back(LineBuf);
  return lines;
}

using Lines = std::vector<std::string>;

// The name labels the instantiated test; the content goes into a file and the lines are the
// expected reads.
struct ReadCase {
  const char* name;
  std::string content;
  Lines lines;
};

class GetFileLineTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(GetFileLineTest, ReturnsLogicalLines) {
  test::TempDir dir;
  test::WriteFile(dir / "input", GetParam().content);
  EXPECT_EQ(ReadAll(dir / "input"), GetParam().lines);
  // One more call after the last line returns 0, which shows the stream is closed.
  EXPECT_EQ(GetFileLine(), 0) << "the end of the file closed the stream";
}

// A 600-character line is returned as a piece of 510 characters, then the remaining 90 with the
// line feed.
const std::string k600(600, 'w');

INSTANTIATE_TEST_SUITE_P(
    Cases, GetFileLineTest,
    ::testing::Values(
        ReadCase{"Continuation", "a \\\nb\nc\n", {"a \\\nb\n", "c\n"}},
        ReadCase{"ChainedContinuations", "x\\\ny\\\nz\nlast", {"x\\\ny\\\nz\n", "last"}},
        ReadCase{"FileEndsDuringContinuation", "a\\\n", {"a\\\n"}},
        ReadCase{"BackslashNotBeforeLineFeed", "a\\ b\n", {"a\\ b\n"}},
        ReadCase{"LongLineInPiecesOf510", k600 + "\n", {k600.substr(0, 510), k600.substr(510) + "\n"}},
        ReadCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Ten 502-character continued pieces exceed the buffer, so the joining stops at kLineBufSize - 1
// characters. The later calls return the rest, and all the pieces put together equal the file.
TEST(GetFileLine, ContinuationsStopAtTheEndOfTheBuffer) {
  test::TempDir dir;
  std::string content;
  const std::string piece = std::string(500, 'c') + "\\\n";  // 502 characters each
  for (int i = 0; i < 10; ++i) content += piece;
  content += "tail\n";
  test::WriteFile(dir / "long", content);
  ASSERT_EQ(OpenInputFile((dir / "long").c_str(), kLevelQuiet), 1);
  ASSERT_EQ(GetFileLine(), 1);
  const std::string first = LineBuf;
  EXPECT_EQ(first.size(), static_cast<size_t>(kLineBufSize - 1));
  EXPECT_EQ(first, content.substr(0, kLineBufSize - 1));
  // The rest comes back as further lines, nothing is lost.
  std::string rest;
  while (GetFileLine()) rest += LineBuf;
  EXPECT_EQ(first + rest, content);
}

// With no stream open, GetFileLine returns 0 and a second CloseInputFile does nothing.
TEST(GetFileLine, ReturnsZeroWhenNothingIsOpen) {
  CloseInputFile();
  EXPECT_EQ(GetFileLine(), 0);
  CloseInputFile();  // harmless twice
}

// The unread "second" line of the first file is never returned once the second file is open.
TEST(OpenInputFile, OpeningASecondFileReplacesTheFirst) {
  test::TempDir dir;
  test::WriteFile(dir / "one", "first\nsecond\n");
  test::WriteFile(dir / "two", "other\n");
  ASSERT_EQ(OpenInputFile((dir / "one").c_str(), kLevelQuiet), 1);
  ASSERT_EQ(GetFileLine(), 1);
  ASSERT_EQ(OpenInputFile((dir / "two").c_str(), kLevelQuiet), 1);
  ASSERT_EQ(GetFileLine(), 1);
  EXPECT_STREQ(LineBuf, "other\n");
  EXPECT_EQ(GetFileLine(), 0);
}

// LineBuf is first filled with "stale" to prove that a failed open clears it. The quiet level
// prints nothing, and the warning level prints a WARNING line.
TEST(OpenInputFile, MissingFileReportsByLevel) {
  test::TempDir dir;
  const std::string missing = dir / "missing";
  const struct {
    int level;
    std::string expected;
  } cases[] = {{kLevelQuiet, ""}, {kLevelWarning, "WARNING: can't open file, " + missing + "\n"}};
  for (const auto& c : cases) {
    std::strcpy(LineBuf, "stale");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OpenInputFile(missing.c_str(), c.level), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected) << "level " << c.level;
    EXPECT_STREQ(LineBuf, "");
    EXPECT_EQ(GetFileLine(), 0);
  }
}

// At the fatal level, a missing input file prints ERROR and ends the process with status 0, not 1.
TEST(OpenInputFileDeathTest, MissingFileAtFatalLevelExitsWithZero) {
  EXPECT_EXIT(OpenInputFile("/no/such/file", kLevelFatal), ::testing::ExitedWithCode(0),
              "^ERROR: can't open file, /no/such/file\n$");
}

// A null first argument opens a new stream; a stream passed in is closed before the new file
// opens.
TEST(OpenFile, OpensAndReopensStreams) {
  test::TempDir dir;
  FILE* out = OpenFile(nullptr, (dir / "a").c_str(), "w", kLevelFatal);
  ASSERT_NE(out, nullptr);
  std::fputs("to a", out);
  out = OpenFile(out, (dir / "b").c_str(), "w", kLevelFatal);  // closes a
  ASSERT_NE(out, nullptr);
  std::fputs("to b", out);
  std::fclose(out);
  EXPECT_EQ(test::ReadFile(dir / "a"), "to a");
  EXPECT_EQ(test::ReadFile(dir / "b"), "to b");
}

// At the warning level, OpenFile prints an "ERROR:" line where OpenInputFile prints "WARNING:".
// Level 7 stays silent, like the quiet level.
TEST(OpenFile, FailureReportsByLevel) {
  const struct {
    int level;
    const char* expected;
  } cases[] = {{kLevelQuiet, ""}, {kLevelWarning, "ERROR: can't open file, /no/such/dir/f\n"}, {7, ""}};
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OpenFile(nullptr, "/no/such/dir/f", "r", c.level), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected) << "level " << c.level;
  }
}

// The fatal message starts with a line feed and the name given to SetMyName, ends with the
// strerror text, and the process exits with 1.
TEST(OpenFileDeathTest, FailureAtFatalLevelIsASystemError) {
  SetMyName("setup");
  EXPECT_EXIT(OpenFile(nullptr, "/no/such/dir/f", "r", kLevelFatal), ::testing::ExitedWithCode(1),
              "^\nsetup: can't open file, /no/such/dir/f : No such file or directory\n$");
}

}  // namespace
}  // namespace vprint
