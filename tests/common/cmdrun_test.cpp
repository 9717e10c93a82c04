// The command runner against real commands in temporary directories.
//
// Death tests run in the "threadsafe" style: the child re-runs this program
// up to the death statement, so it starts with an unresolved command table
// and the pipe switch on, whatever the parent has done. Checks on what a
// child did therefore happen inside the child.
#include "common/cmdrun.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "common/logfile.hpp"
#include "common/pool.hpp"
#include "common/seams.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::ListDir;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Sets an environment variable (or removes it) for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A temporary directory shared by a test and its death-test children: the
// test creates it and names it in the environment variable, and a child
// re-running the test takes that one instead of making its own (a child
// ends with exit() and could not remove one of its own).
class SharedDir {
 public:
  explicit SharedDir(const char* variable) : variable_(variable) {
    if (const char* inherited = getenv(variable)) {
      path_ = inherited;
      return;
    }
    owned_.emplace();
    path_ = owned_->path();
    setenv(variable, path_.c_str(), 1);
  }
  ~SharedDir() {
    if (owned_) unsetenv(variable_);
  }
  SharedDir(const SharedDir&) = delete;
  SharedDir& operator=(const SharedDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  const char* variable_;
  std::string path_;
  std::optional<TempDir> owned_;
};

// In a death-test child: what the child prints on its standard output goes
// where the death test looks.
void StdoutToStderr() {
  fflush(stdout);
  dup2(2, 1);
}

void UseFreshDeathTestChildren() {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
}

void UseShortPauses() {
  setenv("VPRINT_TIME_SCALE", "0.001", 1);
  ReloadSeams();
}

// Resolves the command table from this process's PATH, once.
void ResolveCommands() {
  static bool resolved = false;
  if (resolved) return;
  SetMyName("cmdrun_test");
  InitSysCmdList();
  resolved = true;
}

// The texts of a response list, which is released.
std::vector<std::string> Lines(ResponseLine* first) {
  std::vector<std::string> lines;
  for (ResponseLine* node = first; node; node = node->pNext) lines.emplace_back(node->szText);
  FreeResponseList(first);
  return lines;
}

class CommandRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshDeathTestChildren();
    UseShortPauses();
    ResolveCommands();
    CloseLogFile();
    SetLogPath(logDir_.path().c_str());
    WriteFile(logDir_ / "cmdrun_test.log", "");  // the log's own creation is tested with the log
    oldCwd_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(work_.path().c_str()), 0);
  }
  void TearDown() override {
    CloseLogFile();
    EXPECT_EQ(chdir(oldCwd_), 0);
    free(oldCwd_);
  }
  std::string LogText() const { return ReadFile(logDir_ / "cmdrun_test.log"); }

  SharedDir work_{"CMDRUN_TEST_WORK"};
  SharedDir logDir_{"CMDRUN_TEST_LOG"};
  char* oldCwd_ = nullptr;
};

// Names that the shell would split, run or expand if they were not quoted.
// Command substitutions would create "pwned" in the working directory.
const std::vector<std::string> kHostileNames = {
    "a b",
    "semi;colon",
    "back`touch pwned`tick",
    "$(touch pwned)",
    "single'quote",
    "dq\"quote",
    "line\nfeed",
    "star*",
    "-rf",
    "x && touch pwned",
};
const std::vector<std::string> kDecoys = {"a",     "b",    "back", "colon", "feed", "line",
                                          "quote", "semi", "star", "starx", "x"};

// Touches and then removes each hostile name in dir (the working
// directory), checking after each step that exactly that entry came or went
// and nothing else ran. Returns the number of failures, described on stderr.
int LiteralNameFailures(const std::string& dir) {
  int failures = 0;
  auto expect = [&](bool ok, const std::string& what, const std::string& name) {
    if (!ok) fprintf(stderr, "%s failed for [%s]\n", what.c_str(), name.c_str());
    failures += ok ? 0 : 1;
  };
  for (const std::string& decoy : kDecoys) WriteFile(dir + "/" + decoy, "");
  for (const std::string& name : kHostileNames) {
    std::vector<std::string> withName = kDecoys;
    withName.push_back(name);
    std::sort(withName.begin(), withName.end());
    expect(SysCmd(kCmdTouch, kCmdQuiet, "%s/%s", dir.c_str(), name.c_str()) == 0, "touch result", name);
    expect(ListDir(dir) == withName, "touch", name);
    expect(SysCmd(kCmdRm, kCmdQuiet, "%s/%s", dir.c_str(), name.c_str()) == 0, "rm result", name);
    expect(ListDir(dir) == kDecoys, "rm", name);
  }
  return failures;
}

TEST_F(CommandRunnerTest, InsertedValuesAreLiteralFileNamesThroughThePipe) {
  EXPECT_EQ(LiteralNameFailures(work_.path()), 0);
}

TEST_F(CommandRunnerTest, InsertedValuesAreLiteralFileNamesThroughSystem) {
  EXPECT_EXIT(
      {
        SysCmd(kCmdRaw, kCmdQuiet, "true");  // pipe off from here on
        exit(LiteralNameFailures(work_.path()));
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(CommandRunnerTest, FormatTextStaysShellSyntax) {
  for (const char* name : {"a.tmp", "b.tmp", "c.txt"}) WriteFile(work_ / name, "");
  EXPECT_EQ(SysCmd(kCmdRm, kCmdQuiet, "%s/*.tmp", work_.path().c_str()), 0);
  EXPECT_EQ(ListDir(work_.path()), std::vector<std::string>{"c.txt"});

  std::string out = work_ / "out file";
  EXPECT_EQ(SysCmd(kCmdEcho, kCmdQuiet, "%s >> %s 2>&1", "two  words", out.c_str()), 0);
  EXPECT_EQ(SysCmd(kCmdEcho, kCmdQuiet, "%s >> %s", "*", out.c_str()), 0);
  EXPECT_EQ(ReadFile(out), "two  words\n*\n");
}

TEST_F(CommandRunnerTest, ModesDecideWhatIsPrintedAndLogged) {
  struct Case {
    int mode;
    const char* printed;
  } cases[] = {{kCmdQuiet, ""}, {kCmdWarning, "."}, {kCmdFatal, "."}};
  for (const Case& c : cases) {
    CloseLogFile();
    ::testing::internal::CaptureStdout();
    // The command exits 3: the caller gets that status in every mode, and
    // it is no error number, so even the fatal mode goes on.
    int result = SysCmd(kCmdRawPipe, c.mode, "printf '%s\\n\\154ast'; exit 3", "first");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << "mode " << c.mode;
    EXPECT_EQ(result, 256 + 3);
    // The command line, then its output; a last line without a line feed once.
    EXPECT_EQ(LogText(), c.mode == kCmdQuiet ? "" : "printf 'first\\n\\154ast'; exit 3\nfirst\nlast")
        << "mode " << c.mode;
  }
}

// Pads "touch <dir>/marker #aaa..." to the given length.
std::string PaddedTouch(const std::string& dir, size_t length) {
  std::string head = "touch " + dir + "/marker #";
  return std::string(length > head.size() ? length - head.size() : 0, 'a');
}

TEST_F(CommandRunnerTest, CommandLineLongerThanTheLimitIsNeverRun) {
  struct Case {
    size_t length;
    int result;
    bool runs;
  } cases[] = {{8191, 0, true}, {8192, E2BIG, false}, {20000, E2BIG, false}};
  for (const Case& c : cases) {
    unlink((work_ / "marker").c_str());
    std::string pad = PaddedTouch(work_.path(), c.length);
    EXPECT_EQ(SysCmd(kCmdRawPipe, kCmdQuiet, "touch %s/marker #%s", work_.path().c_str(), pad.c_str()),
              c.result)
        << c.length;
    EXPECT_EQ(test::FileExists(work_ / "marker"), c.runs) << c.length;
  }
  std::string pad = PaddedTouch(work_.path(), 8192);
  EXPECT_EQ(GetCmdResponse(kCmdRaw, "", "touch %s/marker #%s", work_.path().c_str(), pad.c_str()), nullptr);
  EXPECT_FALSE(test::FileExists(work_ / "marker"));
}

TEST_F(CommandRunnerTest, RefusedLineIsAFailureOfItsMode) {
  std::string pad(9000, 'a');
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(SysCmd(kCmdEcho, kCmdWarning, "%s", pad.c_str()), E2BIG);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(LogText(), std::string("WARNING_MSG: ") + strerror(E2BIG) + "\n");

  EXPECT_EXIT(
      {
        StdoutToStderr();
        SysCmd(kCmdEcho, kCmdFatal, "%s", pad.c_str());
      },
      ::testing::ExitedWithCode(1), std::string("^ERROR: ") + strerror(E2BIG) + "\n$");
}

TEST_F(CommandRunnerTest, RawIndexOrNegativeIndexSwitchesToSystemForGood) {
  EXPECT_EXIT(
      {
        StdoutToStderr();
        SysCmd(kCmdRawPipe, kCmdQuiet, "echo %s", "piped, not shown");
        SysCmd(kCmdRaw, kCmdQuiet, "echo %s", "raw line");
        SysCmd(kCmdEcho, kCmdQuiet, "%s", "table row");
        fprintf(stderr, "failed command: %d\n", SysCmd(kCmdRaw, kCmdQuiet, "exit 3"));
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^raw line\ntable row\nfailed command: 259\n$");
  EXPECT_EXIT(
      {
        StdoutToStderr();
        SysCmd(-kCmdEcho, kCmdQuiet, "%s", "negative row");
        SysCmd(kCmdEcho, kCmdQuiet, "%s", "next row");
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^negative row\nnext row\n$");
}

TEST_F(CommandRunnerTest, FailedCommandThroughSystemIsReturnedWithoutMessage) {
  EXPECT_EXIT(
      {
        StdoutToStderr();
        int result = SysCmd(kCmdRaw, kCmdFatal, "exit 3");
        fprintf(stderr, "went on with %d\n", result);
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^\\.went on with 259\n$");
}

TEST_F(CommandRunnerTest, EveryWayOfRunningGivesTheCommandsRealStatus) {
  struct Case {
    const char* script;
    int result;
  } cases[] = {{"exit 0", 0}, {"exit 1", 256 + 1}, {"exit 42", 256 + 42}, {"kill -9 $$", 256 + 128 + 9}};
  for (const Case& c : cases) {
    EXPECT_EQ(SysCmd(kCmdSh, kCmdQuiet, "-c %s", c.script), c.result) << "pipe: " << c.script;
    FreeResponseList(GetCmdResponse(kCmdSh, "", "-c %s", c.script));
    EXPECT_EQ(GetCmdResponseStatus(), c.result) << "response: " << c.script;
  }
  // Through system() (once the pipe is off it stays off: in a child).
  EXPECT_EXIT(
      {
        StdoutToStderr();
        SysCmd(kCmdRaw, kCmdQuiet, "true");
        std::printf("%d %d\n", SysCmd(kCmdSh, kCmdQuiet, "-c %s", "exit 7"),
                    SysCmd(kCmdSh, kCmdQuiet, "-c %s", "exit 0"));
        exit(0);
      },
      ::testing::ExitedWithCode(0), "263 0\n$");
}

TEST_F(CommandRunnerTest, UnresolvedCommandEndsTheProcessWithStatusZero) {
  if (GetComEntry(kCmdSacadm).szPath) GTEST_SKIP() << "sacadm exists on this machine";
  EXPECT_EQ(GetCmd(kCmdSacadm), nullptr);
  EXPECT_EXIT(SysCmd(kCmdSacadm, kCmdQuiet, "%s", "x"), ::testing::ExitedWithCode(0),
              "^ERROR: unable to locate system command 'sacadm'\n$");
  EXPECT_EXIT(GetCmdResponse(kCmdSacadm, "", "%s", "x"), ::testing::ExitedWithCode(0),
              "^ERROR: unable to locate system command 'sacadm'\n$");
  EXPECT_EXIT(GetCmdResponse(kCmdRawPipe, "", "echo"), ::testing::ExitedWithCode(0),
              "^ERROR: unable to locate system command ''\n$");
}

TEST_F(CommandRunnerTest, GetCmdGivesDirectoryNameAndOptions) {
  PoolStr rm(GetCmd(kCmdRmRecursive));
  ASSERT_NE(rm, nullptr);
  EXPECT_EQ(std::string(rm.get()), std::string(GetComEntry(kCmdRmRecursive).szPath) + "/rm -rf");
  PoolStr cat(GetCmd(kCmdCat));
  ASSERT_NE(cat, nullptr);
  EXPECT_EQ(std::string(cat.get()), std::string(GetComEntry(kCmdCat).szPath) + "/cat ");
}

TEST_F(CommandRunnerTest, ResponseKeepsTheOutputLinesHoldingTheFilter) {
  struct Case {
    const char* filter;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {"alpha\n", "beta\n", "alphabet\n", "last"}},
      {nullptr, {"alpha\n", "beta\n", "alphabet\n", "last"}},
      {"alpha", {"alpha\n", "alphabet\n"}},
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    // The error stream is not collected.
    EXPECT_EQ(
        Lines(GetCmdResponse(kCmdRaw, c.filter, "printf 'alpha\\nbeta\\nalphabet\\nlast'; echo beta >&2")),
        c.lines)
        << (c.filter ? c.filter : "(null)");
  }
}

TEST_F(CommandRunnerTest, ResponseOfATableRowWithALiteralArgument) {
  std::string file = work_ / "my file;x";
  WriteFile(file, "one\ntwo\n");
  EXPECT_EQ(Lines(GetCmdResponse(kCmdCat, "", "%s", file.c_str())),
            (std::vector<std::string>{"one\n", "two\n"}));
}

TEST_F(CommandRunnerTest, LongResponseLinesArriveInPieces) {
  std::vector<std::string> lines = Lines(GetCmdResponse(kCmdRaw, "", "head -c 5000 /dev/zero | tr '\\0' x"));
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(4095, 'x'), std::string(905, 'x')}));
}

// A copy of sleep under the given name, so that ps shows that name.
std::string NamedSleeper(const SharedDir& dir, const std::string& name) {
  std::string path = dir / name;
  WriteFile(path, ReadFile("/bin/sleep"), 0755);
  return path;
}

std::set<std::string> IdSet(const char* list) {
  std::set<std::string> ids;
  std::istringstream words(list ? list : "");
  for (std::string id; words >> id;) ids.insert(id);
  return ids;
}

TEST_F(CommandRunnerTest, ProcessIdsOfExactlyThatName) {
  std::string name = "cmdT" + std::to_string(getpid() % 100000);
  test::Child longer({NamedSleeper(work_, name + "Stop"), "60"});
  ASSERT_TRUE(test::WaitFor([&] { return PoolStr(GetSysPsIdList((name + "Stop").c_str())) != nullptr; }));
  EXPECT_EQ(GetSysPsIdList(name.c_str()), nullptr);

  std::string path = NamedSleeper(work_, name);
  test::Child first({path, "60"});
  test::Child second({path, "60"});
  std::set<std::string> expected = {std::to_string(first.pid()), std::to_string(second.pid())};
  ASSERT_TRUE(test::WaitFor([&] { return IdSet(PoolStr(GetSysPsIdList(name.c_str())).get()) == expected; }));
  PoolStr list(GetSysPsIdList(name.c_str()));
  EXPECT_TRUE(::testing::internal::RE::FullMatch(list.get(), "( [0-9]+)+ ")) << list.get();
}

TEST_F(CommandRunnerTest, DiskSpaceFromTheRealDf) {
  uint32_t count = 123;
  EXPECT_EQ(GetDiskSpace(work_.path().c_str(), &count), 1);
  EXPECT_GT(count, 0u);
  count = 123;
  EXPECT_EQ(GetDiskSpace((work_ / "missing").c_str(), &count), 0);
  EXPECT_EQ(count, 0u);
}

// Resolution and the stand-in df need a command table that nothing has
// resolved yet: they run in fresh death-test children.
class FreshTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshDeathTestChildren();
    UseShortPauses();
  }
  SharedDir dirs_{"CMDRUN_TEST_DIRS"};
};

// Prints "<name>=<directory>" for each row on stderr, with base written as
// "<dirs>" (the child's temporary directory differs from the parent's).
void PrintPaths(std::initializer_list<int> rows, const std::string& base = "") {
  for (int row : rows) {
    const ComEntry& entry = GetComEntry(row);
    std::string path = entry.szPath ? entry.szPath : "(unresolved)";
    if (!base.empty() && path.compare(0, base.size(), base) == 0) path = "<dirs>" + path.substr(base.size());
    fprintf(stderr, "%s=%s\n", entry.szName, path.c_str());
  }
}

TEST_F(FreshTableTest, PathDirectoriesComeFirstAndTheFirstDirectoryWins) {
  std::string empty = dirs_ / "empty", first = dirs_ / "first", second = dirs_ / "second";
  test::MakeDirs(empty);
  test::MakeDirs(first);
  test::MakeDirs(second + "/ls");  // any kind of entry counts
  WriteFile(first + "/cat", "");
  WriteFile(first + "/rm", "");
  WriteFile(second + "/cat", "");
  ScopedEnv path("PATH", ":" + empty + "::" + first + ":" + second + ":");
  const char* expected =
      "^cat=<dirs>/first\nrm=<dirs>/first\nls=<dirs>/second\nchmod=/usr/bin\nSHELL=/usr/bin/sh \n$";
  EXPECT_EXIT(
      {
        InitSysCmdList();
        PrintPaths({kCmdCat, kCmdRm, kCmdLs, kCmdChmod}, dirs_.path());
        fprintf(stderr, "SHELL=%s\n", getenv("SHELL"));
        exit(0);
      },
      ::testing::ExitedWithCode(0), expected);
}

TEST_F(FreshTableTest, WithoutPathTheBuiltInListIsSearched) {
  ScopedEnv path("PATH", std::nullopt);
  EXPECT_EXIT(
      {
        InitSysCmdList();
        PrintPaths({kCmdCat, kCmdPs});
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^cat=/usr/bin\nps=/usr/bin\n$");
}

TEST_F(FreshTableTest, SetUserIdProcessIgnoresPath) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run with differing real and effective users";
  WriteFile(dirs_ / "cat", "");
  ScopedEnv path("PATH", dirs_.path());
  EXPECT_EXIT(
      {
        if (setreuid(65534, 0) != 0) exit(2);
        InitSysCmdList();
        PrintPaths({kCmdCat});
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^cat=/usr/bin\n$");
}

// The search order is taken at start-up and the directories are read when a
// command is first needed, so a program that runs none reads none; SHELL
// names the directory that search takes sh from from the start.
TEST_F(FreshTableTest, DirectoriesAreReadWhenTheTableIsFirstUsed) {
  std::string early = dirs_ / "early", shells = dirs_ / "shells";
  test::MakeDirs(early);
  test::MakeDirs(shells);
  WriteFile(shells + "/sh", "");
  ScopedEnv path("PATH", early + ":" + shells);
  const char* expected = "^SHELL=<dirs>/shells/sh \ncat=<dirs>/early\nsh=<dirs>/shells\nchmod=/usr/bin\n$";
  EXPECT_EXIT(
      {
        InitSysCmdList();
        std::string shell = getenv("SHELL");
        setenv("PATH", "/nowhere", 1);  // the order of the start counts
        WriteFile(early + "/cat", "");  // in place before the first use
        fprintf(stderr, "SHELL=<dirs>%s\n", shell.substr(dirs_.path().size()).c_str());
        PrintPaths({kCmdCat, kCmdSh, kCmdChmod}, dirs_.path());
        exit(0);
      },
      ::testing::ExitedWithCode(0), expected);
}

TEST_F(FreshTableTest, FillCmdPathsReportsWhetherRowsRemain) {
  std::string some = dirs_ / "some", all = dirs_ / "all";
  test::MakeDirs(some);
  test::MakeDirs(all);
  WriteFile(some + "/cat", "");
  for (int row = 2; GetComEntry(row).szName; ++row) WriteFile(all + "/" + GetComEntry(row).szName, "");
  const char* expected = "^missing=1 some=1 all=0\ncat=<dirs>/some\nvolcheck=<dirs>/all\n$";
  EXPECT_EXIT(
      {
        int missing = FillCmdPaths((dirs_ / "missing").c_str());
        int afterSome = FillCmdPaths(some.c_str());
        int afterAll = FillCmdPaths(all.c_str());
        fprintf(stderr, "missing=%d some=%d all=%d\n", missing, afterSome, afterAll);
        PrintPaths({kCmdCat, kCmdVolcheck}, dirs_.path());
        exit(0);
      },
      ::testing::ExitedWithCode(0), expected);
}

// Runs GetDiskSpace on path with the stand-in df printing dfOutput; the
// child prints "result=<r> count=<n>".
void ExpectDiskSpace(const SharedDir& dir, const std::string& path, const std::string& dfOutput,
                     const std::string& expected) {
  WriteFile(dir / "df.out", dfOutput);
  ScopedEnv output("FAKE_DF_OUTPUT", dir / "df.out");
  ScopedEnv args("FAKE_DF_ARGS", dir / "df.args");
  ScopedEnv search("PATH", test::FixturePath("cmdrun/bin") + ":" + getenv("PATH"));
  EXPECT_EXIT(
      {
        InitSysCmdList();
        uint32_t count = 123;
        int result = GetDiskSpace(path.c_str(), &count);
        fprintf(stderr, "result=%d count=%u\nargs=%s", result, count, ReadFile(dir / "df.args").c_str());
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^" + expected + "\n")
      << dfOutput;
}

TEST_F(FreshTableTest, DiskSpaceFromTheFreeSpaceColumn) {
  const std::string gnuHeader = "Filesystem     1K-blocks     Used Available Use% Mounted on\n";
  struct Case {
    std::string output;
    const char* expected;
  } cases[] = {
      {"Filesystem 1024-blocks Used avail Capacity Mounted\n/dev/x 1000 900 100 90% /\n",
       "result=1 count=102400"},
      {gnuHeader + "/dev/vda 200 150 50 75% /\n", "result=1 count=51200"},
      {"FS SIZE USED AVAIL\n/dev/x 9 2 7\n", "result=1 count=7168"},
      {gnuHeader, "result=1 count=0"},
      {"Filesystem Size Used\n/dev/x 1 2\n", "result=1 count=0"},
      {gnuHeader + "/dev/vda 200\n", "result=1 count=0"},
      {gnuHeader + "/dev/vda 1 1 4194303 1% /\n", "result=1 count=4294966272"},
      {gnuHeader + "/dev/vda 1 1 4194304 1% /\n", "result=1 count=4294967295"},
      {gnuHeader + "/dev/vda 1 1 83545784 17% /\n", "result=1 count=4294967295"},
      {gnuHeader + "/dev/vda 1 1 99999999999999999999999 1% /\n", "result=1 count=4294967295"},
      {"", "result=0 count=0"},
  };
  for (const Case& c : cases) ExpectDiskSpace(dirs_, "/tmp", c.output, c.expected);
}

TEST_F(FreshTableTest, DiskSpacePathIsOneLiteralArgument) {
  ExpectDiskSpace(dirs_, "/tmp/a b;$(x)", "h avail\nd 1\n",
                  "result=1 count=1024\nargs=-k\n/tmp/a b;\\$\\(x\\)");
}

}  // namespace
}  // namespace vprint
