// Job naming, control file writing and reading in a temporary spool directory.
#include "spool/spool.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "common/cmdrun.hpp"
#include "common/seams.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::FileExists;
using test::ListDir;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr long kAt5678 = 1700005678;  // a time whose value modulo 10,000 is 5678

TEST(JobNaming, NamesFollowTimeAndFirstDocument) {
  struct Case {
    long now;
    const char* document;
    const char* jobName;
  } cases[] = {
      {kAt5678, "/home/u/report.ps", "5678.report.ps"},
      {1700000042, "x", "42.x"},                                      // no leading zeros
      {kAt5678, "/home/u/my report\t1.txt", "5678.my_report_1.txt"},  // one control-file word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    TempDir spool;
    JobNames names;
    ASSERT_TRUE(NameJob(spool.path(), c.document, c.now, names));
    EXPECT_EQ(names.jobName, c.jobName);
    EXPECT_EQ(names.dataFile, spool / (std::string("D") + c.jobName));
    EXPECT_EQ(names.controlFile, spool / (std::string("C") + c.jobName));
    EXPECT_EQ(ListDir(spool.path()), std::vector<std::string>{std::string("D") + c.jobName});
  }
}

TEST(JobNaming, TakenNamesMoveToTheNextCounter) {
  TempDir spool;
  WriteFile(spool / "D9998.x", "queued job");     // data file of another job
  WriteFile(spool / "C9999.x", "a b D9999.x c");  // control file whose data file is gone
  JobNames names;
  ASSERT_TRUE(NameJob(spool.path(), "x", 19998, names));
  EXPECT_EQ(names.jobName, "0.x");  // wraps modulo 10,000
  EXPECT_EQ(ReadFile(spool / "D9998.x"), "queued job");
  EXPECT_FALSE(FileExists(spool / "D9999.x"));
}

// Another user plants links at the names the next job would get, and all
// 10,000 control file names of a document's base name: the job still finds
// a name of its own, and writes only into the file it created.
TEST(JobNaming, PlantedNamesAreSkippedAndNeverFollowed) {
  TempDir spool, elsewhere;
  WriteFile(elsewhere / "victim", "keep", 0600);
  ASSERT_EQ(symlink((elsewhere / "victim").c_str(), (spool / "D5678.doc").c_str()), 0);
  for (int n = 0; n < 10000; ++n)
    if (n != 5678) WriteFile(spool / ("C" + std::to_string(n) + ".doc"), "");
  JobNames names;
  ASSERT_TRUE(NameJob(spool.path(), "/home/u/doc", kAt5678, names));
  EXPECT_TRUE(names.jobName.starts_with("5678.doc.")) << names.jobName;  // a random tag after the base
  EXPECT_EQ(names.jobName.size(), std::string("5678.doc.").size() + 8);
  ASSERT_TRUE(names.dataFd.valid());
  ASSERT_EQ(write(names.dataFd.get(), "job", 3), 3);
  EXPECT_EQ(ReadFile(names.dataFile), "job");
  EXPECT_EQ(ReadFile(elsewhere / "victim"), "keep");
  struct stat info;
  ASSERT_EQ(stat((elsewhere / "victim").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(JobNaming, MissingDirectoryFails) {
  TempDir tmp;
  JobNames names;
  EXPECT_FALSE(NameJob(tmp / "nosuch", "x", kAt5678, names));
}

// Fifty front ends queuing the same file name in the same second.
TEST(JobNaming, ConcurrentProcessesGetDistinctJobs) {
  constexpr int kProcesses = 50;
  TempDir spool;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      JobNames names;
      int status = 1;
      if (NameJob(spool.path(), "/home/u/report.ps", kAt5678, names)) {
        std::string line = names.jobName + "\n";
        status = write(pipeFds[1], line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1;
      }
      _exit(status);
    }
    children.push_back(pid);
  }
  close(pipeFds[1]);
  for (pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    all.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  std::set<std::string> distinct;
  for (size_t pos = 0, end; (end = all.find('\n', pos)) != std::string::npos; pos = end + 1)
    distinct.insert(all.substr(pos, end - pos));
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kProcesses));
  EXPECT_EQ(ListDir(spool.path()).size(), static_cast<size_t>(kProcesses));
}

class ControlFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("VPRINT_TIME_SCALE", "0.001", 1);  // chmod's pause after each run
    ReloadSeams();
    InitSysCmdList();
  }
  TempDir spool_;
};

TEST_F(ControlFileTest, WritesFourWordsWithModesForTheDaemonAndTheQueueTools) {
  JobNames names;
  ASSERT_TRUE(NameJob(spool_.path(), "/home/u/report.ps", kAt5678, names));
  struct Case {
    const char* owner;
    const char* content;
  } cases[] = {
      {"alice", "lab1host NIS D5678.report.ps alice"},
      {nullptr, "lab1host NIS D5678.report.ps -"},
      {"", "lab1host NIS D5678.report.ps -"},
      {"bob smith\n", "lab1host NIS D5678.report.ps bob_smith_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    ASSERT_TRUE(WriteControlFile(names.controlFile, "lab1host", "NIS", names.dataFile, c.owner));
    EXPECT_EQ(ReadFile(names.controlFile), c.content);
  }
  // The document is its writer's (and the daemon's); the control file is
  // readable by vpq and vprm; neither is writable by others, whatever the umask.
  for (auto [file, mode] : {std::pair{names.controlFile, 0644u}, std::pair{names.dataFile, 0600u}}) {
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode) << file;
  }
  // Nothing but the job: the control file was not left under another name.
  EXPECT_EQ(ListDir(spool_.path()), (std::vector<std::string>{"C5678.report.ps", "D5678.report.ps"}));
}

// The title rides as an optional fifth word without separators, so readers
// of the first four words see the same job as before.
TEST_F(ControlFileTest, TheTitleIsOneEncodedFifthWord) {
  WriteFile(spool_ / "D1.x", "job");
  const std::string title = "Q3 report\t100%\n\x1b[2J\xc3\xa9";
  ASSERT_TRUE(WriteControlFile(spool_ / "C1.x", "h", "NIS", spool_ / "D1.x", "u", title.c_str()));
  std::string text = ReadFile(spool_ / "C1.x");
  EXPECT_EQ(text, "h NIS D1.x u Q3%20report%09100%25%0A%1B[2J\xc3\xa9");
  ControlRecord record;
  ASSERT_TRUE(ReadControlFile(spool_ / "C1.x", record));
  EXPECT_EQ(record.owner, "u");
  EXPECT_EQ(record.wordCnt, 5);
  EXPECT_EQ(DecodeControlTitle(record.title), title);
  EXPECT_EQ(DecodeControlTitle("100%"), "100%");  // a cut escape stays as it is
  ASSERT_TRUE(WriteControlFile(spool_ / "C1.x", "h", "NIS", spool_ / "D1.x", "u", ""));
  EXPECT_EQ(ReadFile(spool_ / "C1.x"), "h NIS D1.x u");
}

// The job files get their modes whatever the umask of the front end's
// caller: a permissive one (nothing taken), a strict one (the control file
// would lose its readers) and one that takes even the owner's bits (the
// data file would become unreadable for its writer and the daemon).
TEST_F(ControlFileTest, ModesHoldWhateverTheUmask) {
  struct RestoreUmask {
    mode_t saved = umask(0);
    ~RestoreUmask() { umask(saved); }
  } restore;
  for (mode_t mask : {mode_t{000}, mode_t{077}, mode_t{0777}}) {
    SCOPED_TRACE(mask);
    TempDir spool;
    umask(mask);
    JobNames names;
    bool written = NameJob(spool.path(), "/home/u/report.ps", kAt5678, names) &&
                   WriteControlFile(names.controlFile, "lab1host", "NIS", names.dataFile, "alice");
    umask(0);
    ASSERT_TRUE(written);
    for (auto [file, mode] :
         {std::pair{names.controlFile, kControlFileMode}, std::pair{names.dataFile, kDataFileMode}}) {
      struct stat info;
      ASSERT_EQ(stat(file.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, mode) << file;
    }
  }
}

TEST_F(ControlFileTest, ReplacesALinkInsteadOfWritingThroughIt) {
  WriteFile(spool_ / "victim", "keep");
  ASSERT_EQ(symlink((spool_ / "victim").c_str(), (spool_ / "C1.x").c_str()), 0);
  ASSERT_EQ(symlink((spool_ / "victim").c_str(), (spool_ / ".C1.x").c_str()), 0);
  WriteFile(spool_ / "D1.x", "job");
  ASSERT_TRUE(WriteControlFile(spool_ / "C1.x", "h", "NIS", spool_ / "D1.x", "u"));
  EXPECT_EQ(ReadFile(spool_ / "victim"), "keep");
  EXPECT_EQ(ReadFile(spool_ / "C1.x"), "h NIS D1.x u");
}

TEST_F(ControlFileTest, UnwritableDirectoryFails) {
  EXPECT_FALSE(WriteControlFile(spool_ / "nosuch/C1.x", "h", "NIS", spool_ / "nosuch/D1.x", "u"));
}

TEST_F(ControlFileTest, ReaderChecksWordsAndDataFileName) {
  struct Case {
    const char* content;  // null: no file
    bool valid;
    int words;
    const char* owner;
  } cases[] = {
      {"lab1host NIS D5678.report.ps alice", true, 4, "alice"},
      {"host\tDIRECT\nD1.x", true, 3, ""},  // no owner word
      {"  h  NIS  D1.x  u  extra\n", true, 5, "u"},
      {"h NIS", false, 2, ""},
      {"", false, 0, ""},
      {"h NIS ../D1.x u", false, 4, "u"},
      {"h NIS Dsub/x u", false, 4, "u"},
      {"h NIS C1.x u", false, 4, "u"},
      {"h NIS /etc/passwd u", false, 4, "u"},
      {nullptr, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(no file)");
    std::string path = spool_ / "C1.x";
    unlink(path.c_str());
    if (c.content) WriteFile(path, c.content);
    ControlRecord record;
    EXPECT_EQ(ReadControlFile(path, record), c.valid);
    EXPECT_EQ(record.wordCnt, c.words);
    EXPECT_EQ(record.owner, c.owner);
    ControlRecord words;
    EXPECT_EQ(ReadControlWords(path, words), c.content != nullptr);
  }
}

TEST(SpoolNames, JobNamesOfAListing) {
  EXPECT_EQ(QueuedJobNames(" . .. .status C1.a D1.a Cx C D2.b C3.c "),
            (std::vector<std::string>{"1.a", "x", "3.c"}));
  EXPECT_TRUE(QueuedJobNames(nullptr).empty());
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {
      {"5678.report.ps", true}, {"a;rm -rf x", false}, {"$(id)", true}, {"../x", false},
      {"x/y", false},           {"..", false},         {".", false},    {"", false},
      {"a\tb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainJobName(c.name), c.plain) << c.name;
}

}  // namespace
}  // namespace vprint
