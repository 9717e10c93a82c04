// The printer's job history and held jobs: what the daemon writes into a
// directory every user may write, and what readers believe of it.
#include "spool/history.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "spool/hold.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

HistoryEntry Entry(const std::string& job, time_t queued, const std::string& outcome = kOutcomeDelivered) {
  HistoryEntry entry;
  entry.queued = queued;
  entry.firstAttempt = queued + 1;
  entry.finished = queued + 2;
  entry.owner = "ann";
  entry.job = job;
  entry.title = "report.pdf";
  entry.bytes = 1234;
  entry.attempts = 1;
  entry.outcome = outcome;
  entry.reason = "";
  entry.replies = "%%[ status: done ]%%";
  return entry;
}

TEST(HistoryTest, HostileTextStaysOneLineAndComesBackUnchanged) {
  HistoryEntry entry = Entry("12.a\tb", 100);
  entry.title = "line\nbreak\\and\ttab\x1b[2J\x7f\r";
  entry.reason = "ERROR: cut\n";
  entry.replies = std::string("nul\0byte", 8);
  std::string line = FormatHistoryLine(entry);
  ASSERT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 11);
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
  auto back = ParseHistoryLine(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->job, entry.job);
  EXPECT_EQ(back->title, entry.title);
  EXPECT_EQ(back->reason, entry.reason);
  EXPECT_EQ(back->replies, entry.replies);
  EXPECT_EQ(back->bytes, 1234u);
  EXPECT_EQ(back->finished, 102);
}

TEST(HistoryTest, MalformedLinesAreSkipped) {
  for (const char* line : {"", "1\t2\t3", "x\t0\t0\to\tj\tt\t0\t0\tdelivered\t\t",
                           "1\t0\t0\to\tj\tt\t0\t0\tdelivered\t\t\textra"})
    EXPECT_FALSE(ParseHistoryLine(line)) << line;
  EXPECT_TRUE(ParseHistoryLine("1\t0\t0\to\tj\tt\t0\t0\tdelivered\t\t"));
}

TEST(HistoryTest, NewestFirstAcrossRotationAndFindByJob) {
  TempDir dir;
  HistoryEntry big = Entry("0.big", 1);
  big.replies.assign(2000, 'r');
  size_t perLine = FormatHistoryLine(big).size();
  size_t lines = kHistoryRotateBytes / perLine + 5;  // rotates once
  for (size_t i = 0; i < lines; ++i) {
    big.job = std::to_string(i) + ".big";
    big.queued = static_cast<time_t>(i);
    ASSERT_TRUE(AppendHistory(dir.path(), big));
  }
  EXPECT_TRUE(test::FileExists(dir / kHistoryOldFileName));
  struct stat info;
  ASSERT_EQ(stat((dir / kHistoryFileName).c_str(), &info), 0);
  EXPECT_LT(static_cast<size_t>(info.st_size), kHistoryRotateBytes);
  EXPECT_EQ(info.st_mode & 07777, kHistoryFileMode);

  auto latest = ReadHistory(dir.path(), 10);
  ASSERT_EQ(latest.size(), 10u);
  EXPECT_EQ(latest[0].job, std::to_string(lines - 1) + ".big");
  EXPECT_EQ(latest[9].job, std::to_string(lines - 10) + ".big");
  EXPECT_EQ(ReadHistory(dir.path(), 100000).size(), lines);  // the old copy is read too

  EXPECT_EQ(FindHistory(dir.path(), "3.big", 0)->queued, 3);  // found in the old copy
  EXPECT_FALSE(FindHistory(dir.path(), "3.big", 4));          // an older job of the same name
  EXPECT_FALSE(FindHistory(dir.path(), "none", 0));
}

// A job name can come back within one second (the earlier job was delivered
// and its name is free again): a reader that knows when its own job was
// queued, to the nanosecond, never takes the earlier job's line for it.
TEST(HistoryTest, AJobNameReusedWithinASecondIsToldApart) {
  TempDir dir;
  HistoryEntry earlier = Entry("7.report", 500);
  earlier.queuedNanos = 100000000;
  earlier.replies = "earlier";
  ASSERT_TRUE(AppendHistory(dir.path(), earlier));
  // The later job's reader marked the time before its job was queued.
  const timespec laterMark{500, 600000000};
  EXPECT_FALSE(FindHistory(dir.path(), "7.report", laterMark));
  EXPECT_EQ(FindHistory(dir.path(), "7.report", 500)->replies, "earlier");  // a mark in whole seconds cannot
  HistoryEntry later = Entry("7.report", 500);
  later.queuedNanos = 600000001;
  later.replies = "later";
  ASSERT_TRUE(AppendHistory(dir.path(), later));
  auto found = FindHistory(dir.path(), "7.report", laterMark);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->replies, "later");
  EXPECT_EQ(found->queuedNanos, 600000001);
  EXPECT_EQ(FindHistory(dir.path(), "7.report", timespec{500, 0})->replies, "later");  // the newest

  // A line written before the nanoseconds were recorded is read and
  // matched by its second.
  WriteFile(dir / kHistoryFileName, "500\t0\t0\tann\t8.old\tt\t1\t1\tdelivered\t\told\n");
  chmod((dir / kHistoryFileName).c_str(), kHistoryFileMode);
  found = FindHistory(dir.path(), "8.old", laterMark);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->queuedNanos, -1);
  EXPECT_FALSE(FindHistory(dir.path(), "8.old", timespec{501, 0}));
  // The nanoseconds must be a number below one second.
  EXPECT_FALSE(ParseHistoryLine("1\t0\t0\to\tj\tt\t0\t0\tdelivered\t\t\t1000000000"));
  EXPECT_TRUE(ParseHistoryLine("1\t0\t0\to\tj\tt\t0\t0\tdelivered\t\t\t999999999"));
}

TEST(HistoryTest, PlantedFilesAreNeverWrittenThroughOrBelieved) {
  TempDir dir;
  WriteFile(dir / "target", "precious\n");
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / kHistoryFileName).c_str()), 0);
  ASSERT_TRUE(AppendHistory(dir.path(), Entry("1.a", 10)));
  EXPECT_EQ(ReadFile(dir / "target"), "precious\n");
  ASSERT_EQ(unlink((dir / kHistoryFileName).c_str()), 0);

  ASSERT_EQ(link((dir / "target").c_str(), (dir / kHistoryFileName).c_str()), 0);
  ASSERT_TRUE(AppendHistory(dir.path(), Entry("2.a", 20)));
  EXPECT_EQ(ReadFile(dir / "target"), "precious\n");
  ASSERT_EQ(ReadHistory(dir.path(), 5).size(), 1u);

  // A reader reads through no link either.
  ASSERT_EQ(unlink((dir / kHistoryFileName).c_str()), 0);
  WriteFile(dir / "fake", FormatHistoryLine(Entry("3.fake", 30)));
  ASSERT_EQ(symlink((dir / "fake").c_str(), (dir / kHistoryFileName).c_str()), 0);
  EXPECT_FALSE(FindHistory(dir.path(), "3.fake", 0));
}

TEST(HoldTest, HoldShowReleaseAndHostileReason) {
  TempDir dir;
  EXPECT_FALSE(IsHeld(dir.path(), "C1.a"));
  EXPECT_FALSE(ReleaseJob(dir.path(), "C1.a"));
  ASSERT_TRUE(HoldJob(dir.path(), "C1.a", 3, "ERROR: connection cut\nafter 10 bytes\n"));
  HoldInfo info;
  ASSERT_TRUE(IsHeld(dir.path(), "C1.a", &info));
  EXPECT_EQ(info.attempts, 3);
  EXPECT_EQ(HeldStatusText(info), "held after 3 failed attempts: ERROR: connection cut\nafter 10 bytes");
  EXPECT_EQ(test::ListDir(dir.path()), std::vector<std::string>{".held.C1.a"});  // no temporary left
  EXPECT_TRUE(ReleaseJob(dir.path(), "C1.a"));
  EXPECT_FALSE(IsHeld(dir.path(), "C1.a"));
}

TEST(HoldTest, AMarkerThroughALinkHoldsNothing) {
  TempDir dir;
  WriteFile(dir / "elsewhere", "3\tplanted\n");
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), HeldMarkerPath(dir.path(), "C1.a").c_str()), 0);
  EXPECT_FALSE(IsHeld(dir.path(), "C1.a"));
  ASSERT_TRUE(HoldJob(dir.path(), "C1.a", 4, "cut"));  // replaces the link, never writes through it
  EXPECT_EQ(ReadFile(dir / "elsewhere"), "3\tplanted\n");
  HoldInfo info;
  ASSERT_TRUE(IsHeld(dir.path(), "C1.a", &info));
  EXPECT_EQ(info.attempts, 4);
}

TEST(HoldTest, LimitPerQueueWithDefaultAndBadLines) {
  TempDir dir;
  std::string path = HoldAfterPath(dir / "M6zzprinters");
  EXPECT_EQ(path, dir / kHoldAfterFileName);
  EXPECT_EQ(HoldAfterAttemptsIn(path, "lp1"), kDefaultHoldAfterAttempts);
  ASSERT_TRUE(SetHoldAfterAttempts(path, "lp1", 5));
  ASSERT_TRUE(SetHoldAfterAttempts(path, "lp2", 1));
  ASSERT_TRUE(SetHoldAfterAttempts(path, "lp1", 7));
  EXPECT_EQ(HoldAfterAttemptsIn(path, "lp1"), 7);
  EXPECT_EQ(HoldAfterAttemptsIn(path, "lp2"), 1);
  EXPECT_EQ(HoldAfterAttemptsIn(path, "lp3"), kDefaultHoldAfterAttempts);
  for (int bad : {0, -1, kMostHoldAfterAttempts + 1}) EXPECT_FALSE(SetHoldAfterAttempts(path, "lp1", bad));
  EXPECT_FALSE(SetHoldAfterAttempts(path, "two words", 2));
  WriteFile(path, "lp1 x\nlp2\nlp3 0\n");
  for (const char* queue : {"lp1", "lp2", "lp3"})
    EXPECT_EQ(HoldAfterAttemptsIn(path, queue), kDefaultHoldAfterAttempts) << queue;
}

}  // namespace
}  // namespace vprint
