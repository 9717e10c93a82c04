// vpq as a process, in a sandbox installation like vprm's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/queuesite.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::ReadFile;
using test::RunResult;
using test::WriteFile;

// Each test gets a QueueSite for vpq with queue lab1 and its spool directory.
class VpqTest : public ::testing::Test {
 protected:
  // One second of interval is 50 ms here.
  test::RunOptions Options() const { return sandbox_.Options({{"VPRINT_TIME_SCALE", "0.05"}}); }
  std::vector<std::string> Argv(const std::vector<std::string>& args) const { return sandbox_.Argv("vpq", args); }
  // Every screen starts with a form feed; the interval test counts these to count screens.
  std::string Heading() const { return "\flab1 using Vantra print queue " + spoolDir_ + "\n"; }

  test::QueueSite sandbox_{"vpq"};
  std::string spoolDir_ = sandbox_.spoolDir();
};

TEST_F(VpqTest, ListsStatusAndJobs) {
  // The status file is shown line by line, with a newline added after its last line.
  WriteFile(spoolDir_ + "/.status", "printing to lab1host\nsending file D5678.report.ps\n40% sent.");
  WriteFile(spoolDir_ + "/C5678.report.ps", "lab1host NIS D5678.report.ps alice");
  WriteFile(spoolDir_ + "/D5678.report.ps", std::string(1234, 'x'));
  RunResult result = test::Run(Argv({"lab1"}), Options());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  char row[200];
  // Owner and job are left-aligned in columns 16 and 40 wide, then the size.
  std::snprintf(row, sizeof row, "%-16s %-40s %s\n", "alice", "5678.report.ps", "1234");
  char header[200];
  std::snprintf(header, sizeof header, "%-16s %-40s %s\n", "Owner", "Job", "Size");
  EXPECT_EQ(result.out,
            Heading() + "printing to lab1host\nsending file D5678.report.ps\n40% sent.\n" + header + row);
}

// Whoever lists the queue sees a printer's reply and the words of other
// users' control files, never their terminal controls; and planted FIFOs
// and links make it neither wait nor follow them.
TEST_F(VpqTest, ShowsSpoolTextSafelyAndNeverWaits) {
  WriteFile(spoolDir_ + "/.status", "ERROR: \x1b]0;OWNED-TITLE\x07\x1b[2Jgone\n");
  // Control file words are the host, the type, the data file and the owner; the owner's ESC is
  // shown as ^[.
  WriteFile(spoolDir_ + "/C1.\x1b[31mred", "h NIS D1.x \x1b[8mhidden");
  WriteFile(spoolDir_ + "/D1.\x1b[31mred", "x");
  // The FIFO and the link named as control files give no rows.
  ASSERT_EQ(mkfifo((spoolDir_ + "/C2.fifo").c_str(), 0666), 0);
  ASSERT_EQ(symlink("/etc/shadow", (spoolDir_ + "/C3.link").c_str()), 0);
  char row[200];
  std::snprintf(row, sizeof row, "%-16s %-40s %s\n", "^[[8mhidden", "1.^[[31mred", "1");
  char header[200];
  std::snprintf(header, sizeof header, "%-16s %-40s %s\n", "Owner", "Job", "Size");
  // The job's destination is not the queue's printer: it waits, and says why.
  const std::string rows =
      std::string(row) + "  waiting: the printer list does not name this job's printer\n";
  RunResult result = test::Run(Argv({"lab1"}), Options());
  EXPECT_EQ(result.out, Heading() + "ERROR: ^[]0;OWNED-TITLE^G^[[2Jgone\n" + header + rows);

  // A FIFO as the status file: shown as empty, not waited on.
  unlink((spoolDir_ + "/.status").c_str());
  // With a FIFO in place of the status file no status lines appear and vpq still exits at once.
  ASSERT_EQ(mkfifo((spoolDir_ + "/.status").c_str(), 0666), 0);
  result = test::Run(Argv({"lab1"}), Options());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, Heading() + header + rows);
}

// A held job says why it does not go out and what failed last.
TEST_F(VpqTest, HeldJobSaysWhy) {
  WriteFile(spoolDir_ + "/.status", "idle\n");
  WriteFile(spoolDir_ + "/C1.a", "lab1host NIS D1.a bob");
  WriteFile(spoolDir_ + "/D1.a", "x");
  // The held marker holds the attempt count and the last failure, separated by a tab.
  WriteFile(spoolDir_ + "/.held.C1.a", "3\tthe printer closed the connection\n");
  char header[200], row[200];
  std::snprintf(header, sizeof header, "%-16s %-40s %s\n", "Owner", "Job", "Size");
  std::snprintf(row, sizeof row, "%-16s %-40s %s\n", "bob", "1.a", "1");
  RunResult result = test::Run(Argv({"lab1"}), Options());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, Heading() + "idle\n" + header + row +
                            "  held after 3 failed attempts: the printer closed the connection\n");
}

TEST_F(VpqTest, EmptyQueueAndFailures) {
  WriteFile(spoolDir_ + "/.status", "idle\n");
  WriteFile(spoolDir_ + "/D1.orphan", "no control file: not a job");
  const std::string usage =
      "The format is: vpq printer_name [repeat_interval_in_seconds]\n"
      "ie: vpq printer   ==> display printer queue status and content\n"
      "    vpq printer 5 ==> display every 5 seconds until empty\n"
      "    vpq --history [printer] ==> the latest jobs that left the queue\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"lab1"}, 0, Heading() + "idle\nno entries\n", ""},
      {{"lab1", "1"}, 0, Heading() + "idle\nno entries\n", ""},  // an empty queue ends the repeat at once
      {{"--help"}, 0, usage, ""},
      {{"nosuch"}, 1, "", "Error: nosuch: unknown Vantra printer\n"},
      {{"-x"}, 1, "", usage},
      {{"lab1", "1", "extra"}, 1, "", usage},
      {{"broken"}, 1, "", "Error: invalid printer configuration file entry\n"},
  };
  const std::string list = sandbox_ / "site/M6zzprinters";
  // The appended entry has only three words, so listing "broken" gives the configuration error.
  WriteFile(list, ReadFile(list) + "broken h p.ppd\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    RunResult result = test::Run(Argv(c.args), Options());
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
  // Without the printer list, both the no-argument and the lab1 runs fail with the same message.
  unlink(list.c_str());
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"lab1"}}) {
    RunResult result = test::Run(Argv(args), Options());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: couldn't open printer config file M6zzprinters\n");
  }
}

// Without a queue every queue of the printer list is shown; jobs waiting for
// a printer that does not answer are explained with its address.
TEST_F(VpqTest, WithoutAQueueEveryQueueIsShownAndASilentPrinterExplained) {
  // A time-out status with jobs waiting adds a line that names the printer's host.
  WriteFile(spoolDir_ + "/.status", "ERROR: Time-out Error\n");
  WriteFile(spoolDir_ + "/C1.a", "lab1host NIS D1.a bob");
  WriteFile(spoolDir_ + "/D1.a", "x");
  RunResult result = test::Run(Argv({}), Options());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  char header[200];
  std::snprintf(header, sizeof header, "%-16s %-40s %s\n", "Owner", "Job", "Size");
  char row[200];
  std::snprintf(row, sizeof row, "%-16s %-40s %s\n", "bob", "1.a", "1");
  // Without a queue lab2 follows lab1, each under its own form-feed heading.
  EXPECT_EQ(result.out,
            Heading() + "ERROR: Time-out Error\n" + header + row +
                "the printer at lab1host does not answer; the jobs wait and are sent when it answers\n"
                "\flab2 using Vantra print queue " +
                (sandbox_ / "var/spool/Vantra/ppds/10.1.2.3") + "\nno entries\n");
  // Once the queue is empty there is nothing to explain.
  unlink((spoolDir_ + "/C1.a").c_str());
  EXPECT_EQ(test::Run(Argv({"lab1"}), Options()).out, Heading() + "ERROR: Time-out Error\nno entries\n");
}

TEST_F(VpqTest, IntervalRepeatsUntilTheQueueIsEmpty) {
  WriteFile(spoolDir_ + "/.status", "idle");
  WriteFile(spoolDir_ + "/C1.a", "h NIS D1.a bob");
  WriteFile(spoolDir_ + "/D1.a", "x");
  const std::string out = sandbox_ / "vpq.out";
  // vpq runs in the background with its output going to a file, so the test can watch screens
  // appear while it repeats.
  test::Child vpq(Argv({"lab1", "1"}), Options(), out);
  auto views = [&] {
    std::string text = ReadFile(out);
    size_t count = 0;
    // Counts form feeds, one per screen shown.
    for (size_t pos = 0; (pos = text.find('\f', pos)) != std::string::npos; ++pos) ++count;
    return count;
  };
  // At least two screens mean vpq repeats while the job remains.
  ASSERT_TRUE(test::WaitFor([&] { return views() >= 2; }));
  EXPECT_TRUE(vpq.Running());
  unlink((spoolDir_ + "/C1.a").c_str());
  unlink((spoolDir_ + "/D1.a").c_str());
  // Removing the job ends the repeat, and vpq exits with status 0.
  ASSERT_TRUE(test::WaitFor([&] { return !vpq.Running(); }));
  EXPECT_EQ(vpq.Wait(), 0);
  std::string text = ReadFile(out);
  // The last screen is the empty queue.
  EXPECT_EQ(text.substr(text.rfind('\f')), Heading() + "idle\nno entries\n");
}

}  // namespace
}  // namespace vprint
