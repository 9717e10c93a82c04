// Reading what became of a job: history lines with their escapes, the
// newest line of the job queued since the backend queued it, the rotated
// copy, and the held marker.
#include "backend/joboutcome.hpp"

#include <gtest/gtest.h>

#include <string>

#include "backend/frontendchild.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

// A history line must split into eleven tab-separated fields: job name fifth, attempts eighth,
// outcome ninth, reason tenth and replies eleventh. A ten-field line or an empty line gives no
// entry.
TEST(JobOutcomeTest, HistoryLinesAreSplitAndUnescaped) {
  struct Case {
    std::string line;
    bool parsed;
    std::string job, outcome, reason, replies;
    long attempts;
  };
  // Unescaping turns "\\n", "\\t", "\\x1b" and "\\\\" into a line feed, a tab, that byte and one
  // backslash. A malformed "\\xZZ" or an unknown "\\q" is kept exactly as written.
  const Case cases[] = {
      {"100\t101\t102\tann\t7.memo\tmemo\t11\t1\tdelivered\t\t%%[ ok ]%%\\n", true, "7.memo", "delivered", "",
       "%%[ ok ]%%\n", 1},
      {"100\t0\t102\tbob\t8.a\\tb\tt\t0\t0\tremoved\tremoved by bob\t", true, "8.a\tb", "removed", "removed by bob",
       "", 0},
      {"1\t2\t3\tann\t9.x\tt\t5\t3\theld\tcut \\x1b[2J\\\\ off\tr", true, "9.x", "held", "cut \x1b[2J\\ off", "r", 3},
      {"1\t2\t3\tann\t9.x\tt\t5\t3\theld\tbad \\xZZ and \\q\tr", true, "9.x", "held", "bad \\xZZ and \\q", "r", 3},
      {"1\t2\t3\tann\t9.x\tt\t5\t3\theld\tten fields", false, "", "", "", "", 0},
      {"", false, "", "", "", "", 0},
  };
  for (const Case& c : cases) {
    std::string job;
    time_t queued = 0;
    // The job name and the first field (the queued time) come back through the two out-parameters,
    // and the other fields come back in the entry.
    const auto entry = ParseHistoryLine(c.line, &job, &queued);
    ASSERT_EQ(entry.has_value(), c.parsed) << c.line;
    if (!entry) continue;
    EXPECT_EQ(job, c.job);
    EXPECT_EQ(entry->outcome, c.outcome);
    EXPECT_EQ(entry->reason, c.reason);
    EXPECT_EQ(entry->replies, c.replies);
    EXPECT_EQ(entry->attempts, c.attempts);
  }
}

TEST(JobOutcomeTest, TheNewestLineOfTheJobSinceItWasQueuedCounts) {
  test::TempDir dir;
  // Builds a history line with the queued time first, the job fifth, one attempt, the outcome
  // ninth, the reason "reason <outcome>", empty replies and a final line feed.
  const auto line = [](const std::string& queued, const std::string& job, const std::string& outcome) {
    return queued + "\t0\t0\tann\t" + job + "\tt\t1\t1\t" + outcome + "\treason " + outcome + "\t\n";
  };
  // An older job of the same name (the counter wraps) and another job.
  test::WriteFile(dir.path() + "/.history.1", line("500", "7.memo", "delivered"));
  test::WriteFile(dir.path() + "/.history",
                  line("900", "7.memo", "removed") + line("1000", "8.memo", "delivered") +
                      line("1000", "7.memo", "invalid") + line("1001", "7.memo", "held"));
  // Only lines of "7.memo" queued at 1000 or later count, which are "invalid" at 1000 and "held"
  // at 1001. The one that comes last in the file wins, and the "removed" line at 900 is too old.
  auto found = FindJobOutcome(dir.path(), "7.memo", 1000);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->outcome, "held");
  // With 400, the current file still has lines of the job, so the rotated copy's "delivered" line
  // at 500 is never reached.
  found = FindJobOutcome(dir.path(), "7.memo", 400);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->outcome, "held") << "the current file before the rotated copy";
  // 2000 is later than every queued time, so no line qualifies even though lines of the job exist.
  EXPECT_FALSE(FindJobOutcome(dir.path(), "7.memo", 2000).has_value());
  EXPECT_FALSE(FindJobOutcome(dir.path(), "9.none", 0).has_value());
  // Only the rotated copy has it.
  test::WriteFile(dir.path() + "/.history", line("1000", "8.memo", "delivered"));
  // Now only the rotated copy has a line of the job, queued at 500 (not before 400), so its
  // outcome is the one found.
  found = FindJobOutcome(dir.path(), "7.memo", 400);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->outcome, "delivered");
  // A history that is a link to another file is not read.
  test::WriteFile(dir.path() + "/elsewhere", line("1000", "7.memo", "delivered"));
  test::Run({"rm", "-f", dir.path() + "/.history", dir.path() + "/.history.1"});
  test::Run({"ln", "-s", dir.path() + "/elsewhere", dir.path() + "/.history"});
  // ".history" is a symbolic link and ".history.1" is gone, so nothing is found even though the
  // link's target holds a matching line.
  EXPECT_FALSE(FindJobOutcome(dir.path(), "7.memo", 0).has_value());
}

// The marker ".held.C<job>" holds the attempt count, a tab and the reason. The trailing line feed
// is not kept in the reason. Without the file the call returns false.
TEST(JobOutcomeTest, HeldMarkerGivesAttemptsAndReason) {
  test::TempDir dir;
  JobOutcome held;
  EXPECT_FALSE(JobHeldBySuite(dir.path(), "7.memo", &held));
  test::WriteFile(dir.path() + "/.held.C7.memo", "4\tthe printer closed the connection\n");
  ASSERT_TRUE(JobHeldBySuite(dir.path(), "7.memo", &held));
  EXPECT_EQ(held.attempts, 4);
  EXPECT_EQ(held.reason, "the printer closed the connection");
}

TEST(JobOutcomeTest, ControlPathNamesDirectoryJobAndQueue) {
  FollowedJob job;
  ASSERT_TRUE(JobFromControlPath("/var/spool/Vantra/vpxx/lab1/C5678.report.ps", job));
  EXPECT_EQ(job.spoolDir, "/var/spool/Vantra/vpxx/lab1");
  EXPECT_EQ(job.jobName, "5678.report.ps");
  EXPECT_EQ(job.queue, "lab1");
  // A path is rejected if it is empty, has no slash, has a file name not starting with "C", has
  // only "C", or sits directly in the root so no queue name exists.
  for (const char* bad : {"", "C1.x", "/dir/D1.x", "/dir/C", "/C1.x"}) EXPECT_FALSE(JobFromControlPath(bad, job)) << bad;
}

}  // namespace
}  // namespace vprint
