// vpq --history as a process: the latest jobs that left a queue, newest
// first, with what users and printers wrote made harmless for the terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/queuesite.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::ReadFile;
using test::RunResult;
using test::WriteFile;

// Each test gets its own QueueSite for vpq; TZ=UTC makes the times printed from the epoch seconds
// fixed.
class VpqHistoryTest : public ::testing::Test {
 protected:
  RunResult Vpq(const std::vector<std::string>& args) const {
    return test::Run(sandbox_.Argv("vpq", args), sandbox_.Options({{"TZ", "UTC"}}));
  }

  test::QueueSite sandbox_{"vpq"};
  // Declared after sandbox_, so it is initialized once the site exists.
  std::string spoolDir_ = sandbox_.spoolDir();
};

TEST_F(VpqHistoryTest, NewestFirstWithControlCharactersVisible) {
  // .history.1 holds older entries, read after .history; its entries come last in the output.
  WriteFile(spoolDir_ + "/.history.1",
            "100\t101\t102\talice\t1.old\told.ps\t10\t1\tdelivered\t\tdone\n");
  // Tab-separated fields: queued, first sent and finished times, user, job, title, size, attempts,
  // outcome, reason and the printer's reply. "\\x1b" and "\\n" are stored as text; vpq turns them
  // back into characters and then shows ESC as ^[ and BEL as ^G. The last line does not fit the
  // format and is skipped.
  WriteFile(spoolDir_ + "/.history",
            "200\t201\t260\tbob\t2.a\tevil\\x1b]0;title\\x07.ps\t2048\t3\theld\tERROR: cut\\nafter 1 KB\t\n"
            "300\t301\t302\tann\t3.b\t\t5\t1\tdelivered\t\t%%[ Error: undefined ]%%\\n\\x1b[2J\n"
            "not a history line\n");
  RunResult result = Vpq({"--history", "lab1"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The time 302 is 00:05:02, so job 3.b comes first; 260 is 00:04:20 for 2.a. Empty title, reason
  // or printer fields leave their lines out, and one attempt is written in the singular.
  EXPECT_EQ(result.out,
            "lab1 history (" + spoolDir_ + "):\n"
            "1970-01-01 00:05:02  delivered ann        3.b  5 bytes  1 attempt  queued 1970-01-01 00:05:00"
            "  first sent 1970-01-01 00:05:01\n"
            "    printer:\n"
            "      %%[ Error: undefined ]%%\n"
            "      ^[[2J\n"
            "1970-01-01 00:04:20  held      bob        2.a  2048 bytes  3 attempts  queued 1970-01-01 00:03:20"
            "  first sent 1970-01-01 00:03:21\n"
            "    title: evil^[]0;title^G.ps\n"
            "    reason:\n"
            "      ERROR: cut\n"
            "      after 1 KB\n"
            "1970-01-01 00:01:42  delivered alice      1.old  10 bytes  1 attempt  queued 1970-01-01 00:01:40"
            "  first sent 1970-01-01 00:01:41\n"
            "    title: old.ps\n"
            "    printer:\n"
            "      done\n");
}

TEST_F(VpqHistoryTest, EmptyUnknownAndLinkedHistories) {
  RunResult empty = Vpq({"--history", "lab1"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "lab1 history (" + spoolDir_ + "):\nno entries\n");
  // An unknown queue fails with status 1 and names the queue on stderr; an extra argument is
  // refused too.
  RunResult unknown = Vpq({"--history", "nosuch"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_TRUE(test::Has(unknown.err, "nosuch")) << unknown.err;
  EXPECT_EQ(Vpq({"--history", "lab1", "extra"}).status, 1);
  // A history planted as a link is not read.
  WriteFile(sandbox_ / "elsewhere", "1\t1\t1\tx\t9.planted\t\t1\t1\tdelivered\t\t\n");
  ASSERT_EQ(symlink((sandbox_ / "elsewhere").c_str(), (spoolDir_ + "/.history").c_str()), 0);
  // The link is not followed, so the listing shows no entries.
  EXPECT_EQ(Vpq({"--history", "lab1"}).out, "lab1 history (" + spoolDir_ + "):\nno entries\n");
}

}  // namespace
}  // namespace vprint
