// The status file: written only when it is the writer's own regular file,
// replaced by a fresh one whatever a user planted under its name, and read
// back only when it is the writer's own.
#include "spool/statusfile.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "spool/spool.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr uid_t kOtherUser = 65534;  // nobody

class StatusFileTest : public ::testing::Test {
 protected:
  TempDir tmp_;
  std::string dir_ = tmp_.path();
  std::string status_ = StatusFilePath(dir_);
  std::string victim_ = tmp_ / "victim";
};

// Each planted kind must leave the victim as it was and end as a fresh
// regular file of this user with one link, mode 0644, holding the text.
TEST_F(StatusFileTest, WhateverIsPlantedTheTextGoesIntoAFreshFileOfTheWriter) {
  struct Case {
    const char* planted;
    bool needsRoot;  // giving a file to another user
    std::function<void(const std::string& status, const std::string& victim)> plant;
  };
  const Case cases[] = {
      {"hard link to another file", false,
       [](const std::string& s, const std::string& v) { ASSERT_EQ(link(v.c_str(), s.c_str()), 0); }},
      {"symbolic link", false,
       [](const std::string& s, const std::string& v) { ASSERT_EQ(symlink(v.c_str(), s.c_str()), 0); }},
      {"dangling symbolic link", false,
       [](const std::string& s, const std::string&) { ASSERT_EQ(symlink("/nonexistent", s.c_str()), 0); }},
      {"directory", false,
       [](const std::string& s, const std::string&) { ASSERT_EQ(mkdir(s.c_str(), 0777), 0); }},
      {"another user's file", true,
       [](const std::string& s, const std::string&) {
         WriteFile(s, "planted", 0666);
         ASSERT_EQ(chown(s.c_str(), kOtherUser, kOtherUser), 0);
       }},
      {"another user's FIFO", true,
       [](const std::string& s, const std::string&) {
         ASSERT_EQ(mkfifo(s.c_str(), 0666), 0);
         ASSERT_EQ(chown(s.c_str(), kOtherUser, kOtherUser), 0);
       }},
      {"missing", false, [](const std::string&, const std::string&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.planted);
    if (c.needsRoot && geteuid() != 0) continue;  // only root can give a file away
    TempDir tmp;
    const std::string status = StatusFilePath(tmp.path()), victim = tmp / "victim";
    WriteFile(victim, "root::0:0::/:\n", 0644);
    c.plant(status, victim);
    ASSERT_TRUE(WriteOwnStatusFile(status, "printing to x::0:0::.:\n", 23));
    EXPECT_EQ(ReadFile(victim), "root::0:0::/:\n");
    struct stat info;
    ASSERT_EQ(lstat(status.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_nlink, 1u);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(ReadFile(status), "printing to x::0:0::.:\n");
    // Only the status file and the victim remain in view; a directory that
    // could not be replaced was put aside under a dot name.
    for (const std::string& name : test::ListDir(tmp.path()))
      EXPECT_TRUE(name == ".status" || name == "victim" || name.starts_with(".status.planted."));
  }
}

TEST_F(StatusFileTest, TheWritersOwnFileIsKeptAndRewrittenWhole) {
  WriteFile(status_, "a longer text from before\n", 0644);
  struct stat before;
  ASSERT_EQ(stat(status_.c_str(), &before), 0);
  ASSERT_TRUE(WriteOwnStatusFile(status_, "idle", 4));
  struct stat after;
  ASSERT_EQ(stat(status_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFile(status_), "idle");
}

TEST_F(StatusFileTest, FreshFileHasItsModeWhateverTheUmask) {
  for (mode_t mask : {mode_t{0}, mode_t{077}}) {
    unlink(status_.c_str());
    mode_t old = umask(mask);
    bool written = WriteOwnStatusFile(status_, "idle", 4);
    umask(old);
    ASSERT_TRUE(written);
    struct stat info;
    ASSERT_EQ(stat(status_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, kStatusFileMode) << "umask " << mask;
  }
}

// Both readers take only a regular file with one link, never waiting and at
// most one status text long; the daemon's own reader also refuses a file of
// another user, which the readers that show the status to users accept.
TEST_F(StatusFileTest, ReadsBackOnlyARealStatusFile) {
  auto both = [&] { return std::make_pair(ReadStatusText(dir_), ReadShownStatusText(dir_)); };
  using Texts = std::pair<std::string, std::string>;
  EXPECT_EQ(both(), Texts("", ""));  // missing
  WriteFile(status_, "done\nreplies\n", 0644);
  EXPECT_EQ(both(), Texts("done\nreplies\n", "done\nreplies\n"));
  WriteFile(status_, std::string(kStatusTextMax + 10, 'y'), 0644);
  EXPECT_EQ(both(), Texts(std::string(kStatusTextMax, 'y'), std::string(kStatusTextMax, 'y')));

  WriteFile(victim_, "secret\n", 0600);
  const std::pair<const char*, std::function<int()>> plants[] = {
      {"a hard link to another file", [&] { return link(victim_.c_str(), status_.c_str()); }},
      {"a symbolic link", [&] { return symlink(victim_.c_str(), status_.c_str()); }},
      {"a FIFO without a writer", [&] { return mkfifo(status_.c_str(), 0600); }},
  };
  for (const auto& [what, plant] : plants) {
    unlink(status_.c_str());
    ASSERT_EQ(plant(), 0) << what;
    EXPECT_EQ(both(), Texts("", "")) << what;
  }
  if (geteuid() != 0) return;
  unlink(status_.c_str());
  WriteFile(status_, "ERROR: forged\n", 0644);
  ASSERT_EQ(chown(status_.c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_EQ(both(), Texts("", "ERROR: forged\n"));
}

// A FIFO of the writer's own user is a watcher: it gets every text while it
// has a reader, and without one it stays and nothing waits.
TEST_F(StatusFileTest, TheWritersOwnFifoIsAWatcher) {
  ASSERT_EQ(mkfifo(status_.c_str(), 0600), 0);
  bool isStream = false;
  EXPECT_FALSE(OpenOwnStatusFile(status_, &isStream).valid());
  struct stat info;
  ASSERT_EQ(lstat(status_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  UniqueFd reader(open(status_.c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_TRUE(reader.valid());
  ASSERT_TRUE(WriteOwnStatusFile(status_, "one", 3));
  ASSERT_TRUE(WriteOwnStatusFile(status_, "two", 3));
  char got[16] = {};
  EXPECT_EQ(read(reader.get(), got, sizeof got), 6);
  EXPECT_STREQ(got, "onetwo");
}

}  // namespace
}  // namespace vprint
