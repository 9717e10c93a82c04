// The daemon's view of a spool directory that any user may write: which
// files count as spool files, which control files make a job, and how text
// from the spool is shown.
#include "spool/jobcheck.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/seams.hpp"
#include "spool/spoolfile.hpp"
#include "spool/visibletext.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::TempDir;
using test::WriteFile;

// Each case opens one entry through OpenSpoolFile with the owner it expects, and the reported
// fault must match: a descriptor comes back only for a plain file with a single link whose owner
// is the effective user, or any owner when kAnyOwner is passed.
TEST(SpoolFileTest, OnlyPlainFilesWithOneLinkAndTheRightOwnerOpen) {
  TempDir dir;
  WriteFile(dir / "plain", "text");
  WriteFile(dir / "linked", "text");
  // "linked" and "second" become two names for one file, so its link count is two and "linked" is
  // refused with kSeveralLinks although it is a plain file.
  ASSERT_EQ(link((dir / "linked").c_str(), (dir / "second").c_str()), 0);
  ASSERT_EQ(symlink((dir / "plain").c_str(), (dir / "symlink").c_str()), 0);
  // A symlink whose target does not exist is reported as kNotRegular, not kMissing, so the link
  // itself is judged and not followed.
  ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: a blocking open would wait for ever
  test::MakeDirs(dir / "directory");
  struct Case {
    const char* name;
    uid_t owner;
    SpoolFileFault fault;
  } cases[] = {
      {"plain", kAnyOwner, SpoolFileFault::kNone},
      {"plain", geteuid(), SpoolFileFault::kNone},
      {"plain", geteuid() + 1, SpoolFileFault::kForeignOwner},
      {"linked", kAnyOwner, SpoolFileFault::kSeveralLinks},
      {"symlink", kAnyOwner, SpoolFileFault::kNotRegular},
      {"dangling", kAnyOwner, SpoolFileFault::kNotRegular},
      {"fifo", kAnyOwner, SpoolFileFault::kNotRegular},
      {"directory", kAnyOwner, SpoolFileFault::kNotRegular},
      {"missing", kAnyOwner, SpoolFileFault::kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fault starts as kUnreadable, which no case expects, so a call that never sets it fails
    // the check instead of matching by chance.
    SpoolFileFault fault = SpoolFileFault::kUnreadable;
    UniqueFd fd = OpenSpoolFile(dir / c.name, &fault, c.owner);
    EXPECT_EQ(fault, c.fault);
    // A descriptor is valid exactly when the fault is kNone, so no failing case may leak an open
    // descriptor.
    EXPECT_EQ(fd.valid(), c.fault == SpoolFileFault::kNone);
  }
  std::string text;
  // With a limit of 2, only the first two bytes of "text" are read.
  ASSERT_TRUE(ReadSpoolFile(dir / "plain", 2, text));
  EXPECT_EQ(text, "te");
}

TEST(SpoolFileTest, ListingKeepsNamesWithBlanksWhole) {
  TempDir dir;
  WriteFile(dir / "C1 x", "");
  WriteFile(dir / "C2\ny", "");
  std::vector<std::string> names = ListSpoolDir(dir.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"C1 x", "C2\ny"}));
  // listed starts true, so the call must clear it for a missing directory; that is how an empty
  // listing is told apart from one that could not be read.
  bool listed = true;
  EXPECT_TRUE(ListSpoolDir(dir / "none", &listed).empty());
  EXPECT_FALSE(listed);
}

class JobCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable is set before ReloadSeams so the reload sees the temporary root; TearDown
    // unsets it and reloads again so later tests do not inherit it.
    setenv("VPRINT_SYSROOT", root_.path().c_str(), 1);
    ReloadSeams();
    test::MakeDirs(dir_);
    entries_ = {{"lab1", "10.1.2.3", "lab1", "/opt/Vantra/vpxx/ppd/m.ppd", "NIS"},
                {"front", "/dev/lp0", "front", "/opt/Vantra/vpxx/ppd/m.ppd", "DIRECT"},
                {"r70", "10.9.9.9", "lab1", "/opt/R70/ppd/m.ppd", "LOCAL_NET"}};
  }
  void TearDown() override {
    unsetenv("VPRINT_SYSROOT");
    ReloadSeams();
  }
  TempDir root_;
  // dir_ is built from root_, so root_ must stay declared first: members are initialised in
  // declaration order.
  std::string dir_ = root_ / "var/spool/Vantra/vpxx/lab1";
  std::vector<PrinterEntry> entries_;
};

TEST_F(JobCheckTest, OnlyTheListsDestinationAndTheJobsOwnDataFileMakeAJob) {
  struct Case {
    const char* control;
    JobVerdict verdict;
    const char* reason;
  } cases[] = {
      {"10.1.2.3 NIS D1.a alice", JobVerdict::kReady, ""},
      {"10.1.2.3\tNIS\nD1.a", JobVerdict::kReady, ""},
      {"/dev/pts/0 DIRECT D1.a mallory", JobVerdict::kInvalid, "destination not in the printer list"},
      {"/dev/lp0 DIRECT D1.a mallory", JobVerdict::kInvalid,
       "destination not in the printer list"},  // front's
      {"10.1.2.3 SERVER D1.a mallory", JobVerdict::kInvalid, "destination not in the printer list"},
      // the front end queues every entry's jobs under vpxx, R70's too
      {"10.9.9.9 LOCAL_NET D1.a bob", JobVerdict::kReady, ""},
      {"10.1.2.3 NIS D2.b alice", JobVerdict::kInvalid, "names another data file"},
      {"10.1.2.3 NIS ../lab1/D1.a", JobVerdict::kInvalid, "names another data file"},
      {"10.1.2.3 NIS", JobVerdict::kInvalid, "fewer than three words"},
  };
  // One data file serves every case; "../lab1/D1.a" leads to this same file from dir_, yet it is
  // refused, so the data file word must be the job's own name and not just any path to it.
  WriteFile(dir_ + "/D1.a", "%!PS\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    WriteFile(dir_ + "/C1.a", c.control);
    // The last argument says the printer list was read; the same control file with false gives
    // kSkipped below.
    JobCheck check = CheckJob(dir_, "C1.a", entries_, true);
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.reason, c.reason);
    // Only a missing list entry lets the daemon read a newer list and ask again.
    EXPECT_EQ(check.unlisted, std::string(c.reason) == "destination not in the printer list");
  }
  // Without a readable printer list every job waits.
  WriteFile(dir_ + "/C1.a", "10.1.2.3 NIS D1.a alice");
  // The control file here passes every other check, so kSkipped comes from the false flag alone.
  EXPECT_EQ(CheckJob(dir_, "C1.a", entries_, false).verdict, JobVerdict::kSkipped);
}

TEST_F(JobCheckTest, AReadyJobCarriesItsOpenDataFileAndItsControlFilesIdentity) {
  WriteFile(dir_ + "/D1.a", "%!PS\n");
  WriteFile(dir_ + "/C1.a", "10.1.2.3 NIS D1.a alice");
  JobCheck check = CheckJob(dir_, "C1.a", entries_, true);
  ASSERT_EQ(check.verdict, JobVerdict::kReady);
  ASSERT_TRUE(check.data.valid());
  // The identity records the very descriptor the job is sent from, so the descriptor and the
  // identity refer to one open data file.
  EXPECT_EQ(check.identity.dataFd, check.data.get());
  unlink((dir_ + "/D1.a").c_str());  // the job is sent from the descriptor, not the name
  char bytes[16] = {};
  // bytes is zero-filled and larger than the five bytes read, so it stays NUL-terminated for
  // EXPECT_STREQ.
  EXPECT_EQ(pread(check.data.get(), bytes, sizeof bytes, 0), 5);
  EXPECT_STREQ(bytes, "%!PS\n");
  EXPECT_TRUE(JobStillQueued(dir_, "C1.a", check.identity));
  // Removed and queued again under the same name: another job.
  WriteFile(dir_ + "/C1.b", "10.1.2.3 NIS D1.a alice");
  // The new C1.a has the same name and content as the old one but is a different file, so
  // JobStillQueued compares neither name nor content alone.
  ASSERT_EQ(rename((dir_ + "/C1.b").c_str(), (dir_ + "/C1.a").c_str()), 0);
  EXPECT_FALSE(JobStillQueued(dir_, "C1.a", check.identity));
  unlink((dir_ + "/C1.a").c_str());
  EXPECT_FALSE(JobStillQueued(dir_, "C1.a", check.identity));
  EXPECT_FALSE(JobStillQueued(dir_, "C1.a", JobIdentity{}));  // no identity taken
  // A job that is not ready holds no descriptor.
  EXPECT_FALSE(CheckJob(dir_, "C1.a", entries_, true).data.valid());
}

TEST_F(JobCheckTest, DataFilesMustBeTheControlFileWritersPlainFile) {
  WriteFile(dir_ + "/C1.a", "10.1.2.3 NIS D1.a alice");
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* reason;
  } cases[] = {
      {"missing", [](const std::string&) {}, "data file missing"},
      {"fifo", [](const std::string& path) { mkfifo(path.c_str(), 0600); }, "data file not a regular file"},
      {"link", [&](const std::string& path) { symlink((root_ / "secret").c_str(), path.c_str()); },
       "data file not a regular file"},
      {"hard link", [&](const std::string& path) { link((root_ / "secret").c_str(), path.c_str()); },
       "data file more than one link"},
      {"other owner",
       [](const std::string& path) {
         // chown to 65534 succeeds only for root; for other users the file keeps the tester as
         // owner and would not fail the owner check, hence the skip below.
         WriteFile(path, "x");
         chown(path.c_str(), 65534, 65534);
       },
       "data file owned by another user"},
  };
  // The secret is the target of the symlink and hard link cases; neither may be followed or
  // accepted as the job's data.
  WriteFile(root_ / "secret", "root only", 0600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = dir_ + "/D1.a";
    // Each case starts from no D1.a, which the "missing" case relies on and which lets mkfifo,
    // symlink and link create the name.
    unlink(data.c_str());
    c.make(data);
    if (geteuid() != 0 && std::string(c.what) == "other owner") continue;
    JobCheck check = CheckJob(dir_, "C1.a", entries_, true);
    EXPECT_EQ(check.verdict, JobVerdict::kInvalid);
    EXPECT_EQ(check.reason, c.reason);
  }
}

TEST(VisibleTextTest, ControlCharactersAreShownNotSent) {
  struct Case {
    std::string text;
    bool keepLines;
    std::string shown;
  } cases[] = {
      {"\x1b]0;OWNED-TITLE\x07\x1b[2J", false, "^[]0;OWNED-TITLE^G^[[2J"},
      {"idle\nprinting\tto\r", true, "idle\nprinting\tto^M"},
      {"a\nb\tc\x7f", false, "a^Jb^Ic^?"},
      {"caf\xc3\xa9 \xe2\x82\xac", false, "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 stays
      {"\x9b"
       "31m \xc2\x9b",
       false, "\\x9b31m \\u009b"},  // C1 controls, raw and encoded
      {"plain", false, "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleText(c.text, c.keepLines), c.shown) << c.shown;
}

}  // namespace
}  // namespace vprint
