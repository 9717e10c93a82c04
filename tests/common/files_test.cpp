// Directory lists and the file helpers, on real files in temporary
// directories; the helpers that run commands run the real ones.
#include "common/files.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/filecmds.hpp"
#include "common/logfile.hpp"
#include "common/pool.hpp"
#include "common/seams.hpp"
#include "common/textfile.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::FileExists;
using test::ListDir;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Pauses are scaled to a thousandth, and the command table is resolved once for the whole suite
// because several helpers run real commands. Each test gets an empty log in its own directory, so
// LogText shows only what that test logged.
class FilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("VPRINT_TIME_SCALE", "0.001", 1);
    ReloadSeams();
    SetMyName("files_test");
    InitSysCmdList();
  }
  void SetUp() override {
    CloseLogFile();
    SetLogPath(logDir_.path().c_str());
    WriteFile(logDir_ / "files_test.log", "");
  }
  void TearDown() override {
    // An output file that PutFileLine kept open is closed here, so it cannot carry over into the
    // next test.
    CloseOutputFile();
    CloseLogFile();
  }
  std::string LogText() const { return ReadFile(logDir_ / "files_test.log"); }

  TempDir dir_;
  TempDir logDir_;
};

// The names of a directory list, sorted.
std::vector<std::string> ListNames(const char* list) {
  std::vector<std::string> names;
  // Splitting on whitespace would break names that contain blanks. This is only used on
  // directories whose names have none.
  std::istringstream words(list);
  for (std::string name; words >> name;) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FilesTest, DirectoryListOfAnEmptyDirectory) {
  PoolStr list(GetDirFileList(dir_.path().c_str()));
  ASSERT_NE(list, nullptr);
  std::string text = list.get();
  // Names are listed in directory order with a blank before, between and after them, so either
  // order of "." and ".." is accepted.
  EXPECT_TRUE(text == " . .. " || text == " .. . ") << "[" << text << "]";
}

TEST_F(FilesTest, DirectoryListHoldsEveryEntryBetweenSingleBlanks) {
  for (const char* name : {"a", "b", ".hidden"}) WriteFile(dir_ / name, "");
  test::MakeDirs(dir_ / "sub");
  PoolStr list(GetDirFileList(dir_.path().c_str()));
  ASSERT_NE(list, nullptr);
  std::string text = list.get();
  EXPECT_EQ(text.front(), ' ');
  EXPECT_EQ(text.back(), ' ');
  EXPECT_EQ(text.find("  "), std::string::npos);
  EXPECT_EQ(ListNames(list.get()), (std::vector<std::string>{".", "..", ".hidden", "a", "b", "sub"}));
  // A missing directory gives a null list rather than an empty one.
  EXPECT_EQ(GetDirFileList((dir_ / "missing").c_str()), nullptr);
}

TEST_F(FilesTest, LargeDirectoryIsListedWhole) {
  constexpr int kCount = 3000;
  for (int i = 0; i < kCount; ++i) WriteFile(dir_ / ("entry_" + std::to_string(i)), "");
  PoolStr list(GetDirFileList(dir_.path().c_str()));
  ASSERT_NE(list, nullptr);
  // All 3000 entries plus "." and ".." appear, so the list is not cut at any fixed size.
  EXPECT_EQ(ListNames(list.get()).size(), kCount + 2u);
  EXPECT_TRUE(FindFile(dir_.path().c_str(), "entry_2999"));
}

TEST_F(FilesTest, FindFileLooksUpWholeEntryNames) {
  WriteFile(dir_ / "ab", "");
  WriteFile(dir_ / "a b", "");
  std::string d = dir_.path();
  struct Case {
    std::string directory;
    const char* name;
    int found;
  } cases[] = {
      {d, "ab", 1},       {d, "a b", 1},      {d, "a", 0},
      {d, "..", 1},       {d, "", 1},         {d, nullptr, 1},  // d looked up in its parent
      {d + "/ab", "", 1}, {d + "/zz", "", 0}, {d + "/missing", "ab", 0},
      {"/", "", 0},
  };
  for (const Case& c : cases) {
    // Only whole entry names match, so "a" is not found beside "ab" and "a b". An empty or null
    // name looks up the directory itself in its parent, so "<d>/ab" with "" gives 1. For "/" with
    // "" the result is 0.
    EXPECT_EQ(FindFile(c.directory.c_str(), c.name), c.found)
        << c.directory << " | " << (c.name ? c.name : "(null)");
  }
}

TEST_F(FilesTest, FileSizeOrAFatalReport) {
  WriteFile(dir_ / "f", std::string(1234, 'x'));
  EXPECT_EQ(GetFileSize((dir_ / "f").c_str()), 1234);
  // A missing file gives no size. The process reports the program name and the system error, then
  // exits with 1.
  EXPECT_EXIT(GetFileSize((dir_ / "missing").c_str()), ::testing::ExitedWithCode(1),
              "^\nfiles_test: .*No such file or directory\n$");
}

TEST_F(FilesTest, FileContentIsCutToTheLineBuffer) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += static_cast<char>('a' + i % 26);
  WriteFile(dir_ / "big", text);
  ASSERT_EQ(GetFileContent(dir_.path().c_str(), "big"), 1);
  // The directory and the name are joined, and at most 4095 of the 5000 characters land in
  // LineBuf. A null name makes the first argument the whole path.
  EXPECT_EQ(std::string(LineBuf), text.substr(0, 4095));

  WriteFile(dir_ / "small", "C1 x\n");
  ASSERT_EQ(GetFileContent((dir_ / "small").c_str(), nullptr), 1);
  EXPECT_STREQ(LineBuf, "C1 x\n");

  WriteFile(dir_ / "empty", "");
  ASSERT_EQ(GetFileContent(dir_.path().c_str(), "empty"), 1);
  EXPECT_STREQ(LineBuf, "");

  EXPECT_EQ(GetFileContent(dir_.path().c_str(), "missing"), 0);
  // A path of 5000 characters gives 0.
  EXPECT_EQ(GetFileContent(std::string(5000, 'p').c_str(), nullptr), 0);
}

TEST_F(FilesTest, FileSearchGivesTheFirstLineHoldingTheText) {
  std::string path = dir_ / "lines";
  WriteFile(path, "alpha\nbeta one\ngamma one\n" + std::string(600, 'z') + "\n");
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {{nullptr, "alpha\n"}, {"one", "beta one\n"}, {"gamma", "gamma one\n"}, {"missing", nullptr}};
  for (const Case& c : cases) {
    const char* line = FileSearch(path.c_str(), c.text, kLevelQuiet);
    // A null text matches the first line. Each line found keeps its line feed, and a text held by
    // no line gives null.
    EXPECT_STREQ(line, c.line) << (c.text ? c.text : "(null)");
  }
  const char* piece = FileSearch(path.c_str(), "zzz", kLevelQuiet);
  ASSERT_NE(piece, nullptr);
  // The 600-character line is not returned whole: the first piece holding "zzz" has 510
  // characters.
  EXPECT_EQ(std::strlen(piece), 510u);  // longer lines are read in pieces

  std::string missing = dir_ / "missing";
  ::testing::internal::CaptureStderr();
  // At the quiet level a missing file gives null and prints nothing. The fatal level instead exits
  // with 1 and says "can't open file".
  EXPECT_EQ(FileSearch(missing.c_str(), nullptr, kLevelQuiet), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EXIT(FileSearch(missing.c_str(), nullptr, kLevelFatal), ::testing::ExitedWithCode(1),
              "can't open file");
}

TEST_F(FilesTest, OutputFileStaysOpenForTheSamePathAndMode) {
  std::string path = dir_ / ".status";
  EXPECT_EQ(PutFileLine(path.c_str(), "idle\n", "wt"), 1);
  // The same path and mode reuse the open file, so this second "wt" write lands after "idle\n"
  // instead of emptying the file. Once CloseOutputFile runs, "wt" empties it again.
  EXPECT_EQ(PutFileLine(path.c_str(), "x", "wt"), 1);
  CloseOutputFile();
  EXPECT_EQ(ReadFile(path), "idle\nx");

  EXPECT_EQ(PutFileLine(path.c_str(), "idle\n", "wt"), 1);
  CloseOutputFile();
  EXPECT_EQ(PutFileLine(path.c_str(), "x", "wt"), 1);
  CloseOutputFile();
  EXPECT_EQ(ReadFile(path), "x");

  // Another mode reopens the file.
  EXPECT_EQ(PutFileLine(path.c_str(), "y", "at"), 1);
  CloseOutputFile();
  EXPECT_EQ(ReadFile(path), "xy");
}

TEST_F(FilesTest, OutputFileFailures) {
  std::string path = dir_ / "out";
  EXPECT_EQ(PutFileLine(path.c_str(), "", "wt"), 0);  // an empty text writes nothing
  EXPECT_EQ(PutFileLine((dir_ / "missing/out").c_str(), "text", "wt"), 0);
  // Too long to be remembered: refused, so it can never be reopened and emptied by mistake.
  std::string deep = dir_ / (std::string(200, 'd') + "/" + std::string(100, 'f'));
  test::MakeDirs(dir_ / std::string(200, 'd'));
  // This path is too long for the remembered name, so it is refused and no file is created.
  EXPECT_EQ(PutFileLine(deep.c_str(), "text", "wt"), 0);
  EXPECT_FALSE(FileExists(deep));
}

TEST_F(FilesTest, UserNameOfTheRunningUser) {
  struct passwd* user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr);
  // The name must match the passwd entry of the effective user.
  PoolStr name(GetUserName());
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name.get(), user->pw_name);
}

mode_t ModeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(FilesTest, CreateFileMakesTheDirectoryTheFileAndTheirMode) {
  std::string spool = dir_ / "spool/vpxx";
  // A null file name creates only the directory, with its missing parents, and gives it the octal
  // mode "775".
  CreateFile(spool.c_str(), nullptr, "775", nullptr, nullptr);
  EXPECT_EQ(ModeOf(spool), 0775u);
  // The name is one literal argument, so the directory gets exactly one entry named "x; touch
  // pwned", with mode 0666, and no "pwned" file appears.
  CreateFile(spool.c_str(), "x; touch pwned", "666", nullptr, nullptr);
  EXPECT_EQ(ListDir(spool), std::vector<std::string>{"x; touch pwned"});
  EXPECT_EQ(ModeOf(spool + "/x; touch pwned"), 0666u);
}

TEST_F(FilesTest, CreateFileSetsOwnerAndGroup) {
  struct passwd* nobody = getpwnam("nobody");
  struct group* nogroup = getgrnam("nogroup");
  if (geteuid() != 0 || !nobody || !nogroup)
    GTEST_SKIP() << "needs root and the nobody user and nogroup group";
  // Owner and group are given by name, and the test checks that they became the ids of "nobody"
  // and "nogroup".
  CreateFile(dir_.path().c_str(), "owned", "640", "nobody", "nogroup");
  struct stat info;
  ASSERT_EQ(stat((dir_ / "owned").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, nobody->pw_uid);
  EXPECT_EQ(info.st_gid, nogroup->gr_gid);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(FilesTest, DeleteFileRemovesOnlyWhatExists) {
  // A path that does not exist returns 0 before any command runs, so the log stays empty.
  EXPECT_EQ(DeleteFile((dir_ / "missing").c_str(), nullptr), 0);
  EXPECT_EQ(DeleteFile(dir_.path().c_str(), "missing"), 0);
  EXPECT_EQ(LogText(), "");  // no command ran

  test::MakeDirs(dir_ / "work/deep/er");
  WriteFile(dir_ / "work/deep/er/f", "");
  for (const char* name : {"a", "b", "a b"}) WriteFile(dir_ / name, "");
  // A directory is removed together with everything beneath it, here a file two levels down.
  EXPECT_EQ(DeleteFile((dir_ / "work").c_str(), nullptr), 0);
  EXPECT_EQ(DeleteFile(dir_.path().c_str(), "a b"), 0);
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"a", "b"}));
  // The logged command line ends in "/a b'", showing the name passed inside single quotes.
  EXPECT_NE(LogText().find("/a b'\n"), std::string::npos);  // warning mode logs the command
}

}  // namespace
}  // namespace vprint
