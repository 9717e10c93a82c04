// Where a queued job stands, read from the spool directory as the daemon
// leaves it, and the job name the front end's helper reports.
#include "ipp/suitejob.hpp"

#include <gtest/gtest.h>

#include "ipp/settingshelper.hpp"
#include "ipp/submit.hpp"
#include "spool/history.hpp"
#include "spool/hold.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

// The job id that is matched against the control file, the data file named in .status, and the
// history entries.
constexpr char kJob[] = "42.ipp7-0badcafe";

TEST(SuiteJob, StatesFromTheControlFileTheHoldTheStatusAndTheHistory) {
  test::TempDir dir;
  const std::string control = dir / (std::string("C") + kJob);
  // With no control file, no status and no history, the job is Unrecorded.
  EXPECT_EQ(LookAtSuiteJob(dir.path(), kJob, 0).state, SuiteJobState::Unrecorded);

  test::WriteFile(control, "host LOCAL_NET D42.ipp7-0badcafe nobody");
  EXPECT_EQ(LookAtSuiteJob(dir.path(), kJob, 0).state, SuiteJobState::Queued);
  test::WriteFile(dir / ".status", "printing to host\nwill be sending file D41.other\n");
  EXPECT_EQ(LookAtSuiteJob(dir.path(), kJob, 0).state, SuiteJobState::Queued) << "another job is being sent";
  // Only a .status that names this job's data file means Sending, and its lines then become the
  // message, joined by single spaces.
  test::WriteFile(dir / ".status", "printing to host\nwill be sending file D42.ipp7-0badcafe\n42%\n");
  const SuiteJobView sending = LookAtSuiteJob(dir.path(), kJob, 0);
  EXPECT_EQ(sending.state, SuiteJobState::Sending);
  EXPECT_EQ(sending.message, "printing to host will be sending file D42.ipp7-0badcafe 42%");

  // The control file is still present, but the hold wins: the state is Held, and the message gives
  // the attempt count and the reason.
  ASSERT_TRUE(HoldJob(dir.path(), std::string("C") + kJob, 3, "connection reset"));
  const SuiteJobView held = LookAtSuiteJob(dir.path(), kJob, 0);
  EXPECT_EQ(held.state, SuiteJobState::Held);
  EXPECT_EQ(held.message, "held after 3 failed attempts: connection reset");

  // With the hold released and the control file gone, only the history can speak for the job.
  ReleaseJob(dir.path(), std::string("C") + kJob);
  unlink(control.c_str());
  HistoryEntry older;
  older.queued = 100;
  older.job = kJob;
  older.outcome = kOutcomeRemoved;
  older.reason = "removed by ann";
  ASSERT_TRUE(AppendHistory(dir.path(), older));
  // The third argument is a time. A history line queued before it belongs to an earlier job, so
  // 100 against 200 is ignored, while 100 against 50 counts.
  EXPECT_EQ(LookAtSuiteJob(dir.path(), kJob, 200).state, SuiteJobState::Unrecorded)
      << "a line of an earlier job";
  const SuiteJobView removed = LookAtSuiteJob(dir.path(), kJob, 50);
  EXPECT_EQ(removed.state, SuiteJobState::Failed);
  EXPECT_EQ(removed.message, "removed: removed by ann");
  HistoryEntry delivered = older;
  delivered.queued = 300;
  delivered.outcome = kOutcomeDelivered;
  delivered.replies = "%%[ status: idle ]%%\r\n";
  ASSERT_TRUE(AppendHistory(dir.path(), delivered));
  // At 250 the removed line (100) no longer counts, so the delivered line (300) decides, and its
  // printer replies, with CR LF dropped, become the message.
  const SuiteJobView done = LookAtSuiteJob(dir.path(), kJob, 250);
  EXPECT_EQ(done.state, SuiteJobState::Delivered);
  EXPECT_EQ(done.message, "%%[ status: idle ]%%");
}

TEST(SuiteJob, MessagesAreOneShortLineOfWholeCharacters) {
  // Leading and trailing blanks go, and CR, LF, tab, control bytes and runs of spaces between
  // words each become one space.
  EXPECT_EQ(MessageText("  a\r\n\tb\x01  c  "), "a b c");
  const std::string accents(300, 'x');
  EXPECT_EQ(MessageText(accents).size(), 255u);
  std::string cut(254, 'y');
  cut += "\xc3\xa9z";  // "é" across the limit is dropped whole
  EXPECT_EQ(MessageText(cut), std::string(254, 'y'));
}

TEST(SuiteJob, TheQueuedJobIsTheOneTheHelperNamesInTheQueuesDirectory) {
  const std::string marker = kQueuedMarker;
  // The marker line must name a control file directly inside the given spool directory, and the
  // leading C is stripped from the id.
  EXPECT_EQ(QueuedJobOf("doc\n" + marker + "/s/vpxx/laser/C12.ipp3-aa\n", "/s/vpxx/laser"), "12.ipp3-aa");
  EXPECT_EQ(QueuedJobOf("doc\n" + marker + "/s/vpxx/other/C12.ipp3-aa\n", "/s/vpxx/laser"), "");
  EXPECT_EQ(QueuedJobOf("ERROR: no\n", "/s/vpxx/laser"), "");
  EXPECT_EQ(QueuedJobOf(marker + "/s/vpxx/laser/C12.x\n", "/s/vpxx/laser"), "")
      << "only on a line of its own";
}

}  // namespace
}  // namespace vprint
