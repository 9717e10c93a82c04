// VPrintD delivering jobs to network printers (printer emulators on
// loopback addresses): what arrives, what the status file shows, and how the
// sender copes with printers that are busy, silent, refusing or failing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/daemon_sandbox.hpp"

namespace vprint::test {
namespace {

// The PostScript flushing notice a printer sends; the reply cases check that it is reported after
// the error text.
inline constexpr char kFlushing[] = "%%[ Flushing: rest of job (to end-of-file) will be ignored ]%%";

// True when texts beginning with the wanted ones appear in this order among
// the seen ones (a failed attempt's text is followed by the retry line).
bool InOrderAsPrefixes(const std::vector<std::string>& seen, const std::vector<std::string>& wanted) {
  // Each search starts at the previous match, not after it, so one seen text can satisfy two
  // consecutive wanted prefixes: seen {"a1","b"} with wanted {"a","a"} gives true. An empty wanted
  // list gives true.
  auto at = seen.begin();
  for (const std::string& text : wanted) {
    at = std::find_if(at, seen.end(), [&](const std::string& s) { return s.rfind(text, 0) == 0; });
    if (at == seen.end()) return false;
  }
  return true;
}

// The last status texts seen, for failure messages.
std::string Tail(const std::vector<std::string>& seen) {
  std::string text;
  // Starts four from the end when there are more than four texts: six entries print entries 2 to
  // 5.
  for (size_t i = seen.size() > 4 ? seen.size() - 4 : 0; i < seen.size(); ++i) text += "[" + seen[i] + "] ";
  return text;
}

bool AnyContains(const std::vector<std::string>& seen, const std::string& part) {
  return std::any_of(seen.begin(), seen.end(),
                     [&](const std::string& s) { return s.find(part) != std::string::npos; });
}

TEST(DaemonDeliveryTest, AJobArrivesByteExactAndTheStatusTellsEveryStep) {
  DaemonSandbox sandbox;
  // The first query goes unanswered and the second says busy, so the
  // sender goes through each early status text.
  Emulator& printer = sandbox.AddEmulator(
      2, {"--silent-first", "1", "--busy", "2", "--reply", "%%[ job: done ]%%\\r\\n", "--quiet-ms", "50"});
  std::string job = JobBytes(3000000);
  std::string dir = sandbox.PrinterDir("lab1");
  sandbox.QueueNetworkJob("lab1", "5678.report.ps", job, printer);
  // Opened before the daemon starts, so the first status writes are caught.
  StatusStream status(dir + "/.status");
  ASSERT_TRUE(sandbox.StartDaemon());

  ASSERT_TRUE(sandbox.JobGone("lab1", "5678.report.ps"));
  ASSERT_TRUE(printer.JobClosed(1));
  EXPECT_EQ(printer.Job(1), job);
  ASSERT_TRUE(status.EndsWith("idle\n")) << status.Text();

  // Every text the status file was given, in the order written.
  std::string host = printer.address(), data = dir + "/D5678.report.ps";
  const std::vector<std::string> wanted = {
      "printing", "ERROR: the printer does not answer (no reply to the status query)\n",
      "printing to " + host + "\nwill be sending file " + data + "\nprinter status: \"status: busy\"\n",
      "printing to " + host + "\nsending file " + data + "\n0% sent.",
      "printing to " + host + "\nsending file " + data + "\n100% sent.", "done\n%%[ job: done ]%%\r\n\n",
      "idle\n"};
  const std::string written = status.Text();
  // Each text is searched only after the end of the previous match, so order is strict here,
  // unlike InOrderAsPrefixes.
  size_t at = 0;
  for (const std::string& text : wanted) {
    size_t found = written.find(text, at);
    ASSERT_NE(found, std::string::npos) << "\"" << text << "\" not written after offset " << at << " of:\n"
                                        << written;
    at = found + text.size();
  }
  EXPECT_EQ(sandbox.DaemonErrors(), "");
}

TEST(DaemonDeliveryTest, TwoPrintersAreServedAtTheSameTime) {
  DaemonSandbox sandbox;
  // The 5 ms read delay slows both printers enough for their transmissions to overlap.
  Emulator& first = sandbox.AddEmulator(2, {"--read-delay-ms", "5"});
  Emulator& second = sandbox.AddEmulator(3, {"--read-delay-ms", "5"});
  // The trailing "B" keeps the two jobs different, so crossed deliveries would be detected.
  std::string jobA = JobBytes(80000), jobB = JobBytes(70000) + "B";
  sandbox.QueueNetworkJob("p1", "1.a", jobA, first);
  sandbox.QueueNetworkJob("p2", "2.b", jobB, second);
  ASSERT_TRUE(sandbox.StartDaemon());
  // Both transmissions in progress at one moment.
  EXPECT_TRUE(WaitFor([&] {
    return sandbox.Status("p1").find("% sent.") != std::string::npos &&
           sandbox.Status("p2").find("% sent.") != std::string::npos;
  }));
  ASSERT_TRUE(first.JobClosed(1));
  ASSERT_TRUE(second.JobClosed(1));
  EXPECT_EQ(first.Job(1), jobA);
  EXPECT_EQ(second.Job(1), jobB);
}

TEST(DaemonDeliveryTest, TwoJobsForOnePrinterGoOneAfterTheOther) {
  DaemonSandbox sandbox;
  Emulator& printer = sandbox.AddEmulator(2);
  sandbox.QueueNetworkJob("p1", "1.a", "first job", printer);
  sandbox.QueueNetworkJob("p1", "2.b", "second job", printer);
  ASSERT_TRUE(sandbox.StartDaemon());
  ASSERT_TRUE(printer.JobClosed(2));
  std::vector<std::string> jobs = {printer.Job(1), printer.Job(2)};
  // Sorted because which job goes first is not asserted.
  std::sort(jobs.begin(), jobs.end());
  EXPECT_EQ(jobs, (std::vector<std::string>{"first job", "second job"}));
  // The second connection opened only after the first had closed.
  std::string events = printer.Events();
  // "close 1 " carries its space so that "close 10" cannot match.
  EXPECT_LT(events.find("close 1 "), events.find("connect 2"));
  EXPECT_TRUE(sandbox.JobGone("p1", "2.b"));
}

TEST(DaemonDeliveryTest, ASilentPrinterKeepsTheJobUntilItAnswers) {
  DaemonSandbox sandbox;
  // A pointer, because the emulator at this index is replaced below and a reference cannot be
  // reseated.
  Emulator* printer = &sandbox.AddEmulator(2, {"--silent"});
  sandbox.QueueNetworkJob("p1", "1.a", "patient job", *printer);
  ASSERT_TRUE(sandbox.StartDaemon());
  ASSERT_TRUE(sandbox.StatusBecomes("p1", "ERROR: the printer does not answer (no reply to the status query)\n"));
  EXPECT_TRUE(FileExists(sandbox.PrinterDir("p1") + "/C1.a"));
  EXPECT_TRUE(FileExists(sandbox.PrinterDir("p1") + "/D1.a"));

  printer->Stop();  // the printer comes back, answering this time
  // The new emulator is added without "--silent", so it answers and takes the job.
  printer = &sandbox.AddEmulator(2);
  ASSERT_TRUE(printer->JobClosed(1));
  EXPECT_EQ(printer->Job(1), "patient job");
  EXPECT_TRUE(sandbox.JobGone("p1", "1.a"));
}

TEST(DaemonDeliveryTest, NotIdleAnswersAndRefusedConnectionsAreWaitedOut) {
  DaemonSandbox sandbox;
  Emulator& printer = sandbox.AddEmulator(
      2, {"--busy", "3", "--busy-text", "status: warming up\\r", "--refuse-seconds", "1"});
  std::string dir = sandbox.PrinterDir("p1");
  sandbox.QueueNetworkJob("p1", "1.a", "late job", printer);
  // Records every status text written, so the intermediate busy and connecting texts can be
  // checked after the file has moved on to "idle".
  StatusRecorder recorder(dir + "/.status");
  ASSERT_TRUE(sandbox.StartDaemon());
  ASSERT_TRUE(printer.JobClosed(1));
  EXPECT_EQ(printer.Job(1), "late job");
  ASSERT_TRUE(sandbox.StatusBecomes("p1", "idle\n"));
  std::string host = printer.address();
  std::vector<std::string> seen = recorder.SeenUntil("idle\n");
  EXPECT_TRUE(InOrderAsPrefixes(
      seen, {"printing to " + host + "\nwill be sending file " + dir +
                 "/D1.a\nprinter status: \"status: warming up \"\n",
             "printing to " + host + "\nconnecting to " + host + "\nstatus: idle", "idle\n"}))
      << ::testing::PrintToString(seen);
}

TEST(DaemonDeliveryTest, RepliesAreReportedCutAndFlushingRecognised) {
  struct Case {
    std::vector<std::string> options;
    std::string done;
  };
  // 1999 characters cycling 'a' to 'z': the 3000-byte reply case expects the reported text cut to
  // this length.
  const std::string bytes3000 = [] {
    std::string text;
    for (int i = 0; i < 1999; ++i) text += static_cast<char>('a' + i % 26);
    return text;
  }();
  const Case cases[] = {
      {{"--reply", "%%[ Error: x ]%%", "--reply", kFlushing},
       std::string("done\n%%[ Error: x ]%%") + kFlushing + "\n"},
      {{"--reply-bytes", "3000"}, "done\n" + bytes3000 + "\n"},
      {{"--reply", "bye\\r\\n", "--reply-close"}, "done\nbye\r\n\n"},
  };
  for (const Case& c : cases) {
    DaemonSandbox sandbox;
    std::vector<std::string> options = c.options;
    // Appended to every case's emulator options.
    options.insert(options.end(), {"--quiet-ms", "50"});
    Emulator& printer = sandbox.AddEmulator(2, options);
    std::string dir = sandbox.PrinterDir("p1");
    sandbox.QueueNetworkJob("p1", "1.a", "%!PS\n", printer);
    StatusRecorder recorder(dir + "/.status");
    ASSERT_TRUE(sandbox.StartDaemon());
    ASSERT_TRUE(sandbox.JobGone("p1", "1.a"));
    ASSERT_TRUE(sandbox.StatusBecomes("p1", "idle\n"));
    std::vector<std::string> seen = recorder.SeenUntil("idle\n");
    // One recorded text must equal the done text exactly, not merely contain it.
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), c.done) != seen.end())
        << c.options[0] << ::testing::PrintToString(seen);
    EXPECT_EQ(printer.Job(1), "%!PS\n");
  }
}

TEST(DaemonDeliveryTest, AnEmptyJobSendsOnlyAHeader) {
  DaemonSandbox sandbox;
  Emulator& printer = sandbox.AddEmulator(2);
  sandbox.QueueNetworkJob("p1", "1.empty", "", printer);
  ASSERT_TRUE(sandbox.StartDaemon());
  ASSERT_TRUE(printer.JobClosed(1));
  // Only this header, ending in CR LF, reaches the printer for a zero-byte job.
  EXPECT_EQ(printer.Job(1), "%!PS-Adobe-2.0\r\n");
  EXPECT_TRUE(sandbox.JobGone("p1", "1.empty"));
}

TEST(DaemonDeliveryTest, APrinterThatHangsUpMidJobGetsTheWholeJobAgain) {
  DaemonSandbox sandbox;
  // The first connection is cut after 5000 bytes; later connections are served normally.
  Emulator& printer = sandbox.AddEmulator(2, {"--close-after", "5000", "--faulty-connections", "1"});
  std::string dir = sandbox.PrinterDir("p1");
  std::string job = JobBytes(16000000);  // more than socket buffers hold
  sandbox.QueueNetworkJob("p1", "1.a", job, printer);
  StatusRecorder recorder(dir + "/.status");
  ASSERT_TRUE(sandbox.StartDaemon());
  ASSERT_TRUE(sandbox.JobGone("p1", "1.a"));
  ASSERT_TRUE(sandbox.StatusBecomes("p1", "idle\n"));
  std::vector<std::string> seen = recorder.SeenUntil("idle\n");
  // The interrupted attempt is reported with its retry delay.
  EXPECT_TRUE(AnyContains(seen, "will try again in 0.6 seconds\n")) << Tail(seen);
  EXPECT_LT(printer.Job(1).size(), 16000000u);
  ASSERT_TRUE(printer.JobClosed(2));
  // The retry resends the whole job instead of resuming where the cut left it.
  EXPECT_EQ(printer.Job(2), job);  // from its first byte
  // Still exactly one daemon process after the cut connection.
  EXPECT_EQ(sandbox.Daemons().size(), 1u);
}

TEST(DaemonDeliveryTest, FailedAttemptsKeepTheJobUntilThePrinterTakesIt) {
  struct Case {
    std::vector<std::string> options;
    std::string reason;
  };
  const Case cases[] = {
      {{"--refuse", "2"}, "ERROR: Connection reset by peer\n"},              // accepts and resets
      {{"--refuse-seconds", "1"}, "connecting to 127.0.3.2\nstatus: idle"},  // idle, yet refuses
  };
  for (const Case& c : cases) {
    DaemonSandbox sandbox;
    Emulator& printer = sandbox.AddEmulator(2, c.options);
    std::string dir = sandbox.PrinterDir("p1");
    sandbox.QueueNetworkJob("p1", "1.a", "small job", printer);
    StatusStream status(dir + "/.status");
    ASSERT_TRUE(sandbox.StartDaemon());
    ASSERT_TRUE(sandbox.JobGone("p1", "1.a"));
    ASSERT_TRUE(printer.JobClosed(1));
    EXPECT_EQ(printer.Job(1), "small job");
    ASSERT_TRUE(status.EndsWith("idle\n")) << status.Text();
    const std::string written = status.Text();
    EXPECT_TRUE(Has(written, c.reason)) << written;
    EXPECT_TRUE(Has(written, "will try again in")) << written;
    // Attempts come after pauses, not as fast as the printer refuses.
    std::string events = printer.Events();
    // Counts 'q' characters in the emulator's event log and caps them at 12, which bounds how
    // often the sender tries.
    EXPECT_LE(std::count(events.begin(), events.end(), 'q'), 12) << events;
  }
}

TEST(DaemonDeliveryTest, ASlowPrinterThatTalksWhileItReadsGetsTheWholeJob) {
  DaemonSandbox sandbox;
  // Reads slowly through a small buffer and sends a status line every 50 ms
  // the whole time: when the sender has written the last byte, much of the
  // job is still on its way, and there are always replies to read.
  Emulator& printer = sandbox.AddEmulator(2, {"--read-delay-ms", "1", "--chatty-ms", "50"});
  std::string job = JobBytes(200000);
  sandbox.QueueNetworkJob("p1", "1.a", job, printer);
  ASSERT_TRUE(sandbox.StartDaemon());
  ASSERT_TRUE(sandbox.JobGone("p1", "1.a"));
  ASSERT_TRUE(printer.JobClosed(1));
  EXPECT_EQ(printer.Job(1).size(), job.size());
  // Compared with EXPECT_TRUE after the size check, so a mismatch does not print 200000 bytes.
  EXPECT_TRUE(printer.Job(1) == job);
  EXPECT_FALSE(printer.Logged("connect 2"));  // delivered at the first attempt
}

TEST(DaemonDeliveryTest, AJobThatLpRefusesStaysQueuedAndIsTriedAgain) {
  DaemonSandbox sandbox;
  // A stand-in lp that refuses while the file "refuse" exists, and then
  // keeps a copy of what it was given.
  const std::string bin = sandbox.root() + "/bin";
  MakeDirs(bin);
  WriteFile(bin + "/lp",
            "#!/bin/sh\n[ -e \"$0.refuse\" ] && { echo 'lp: no such queue' >&2; exit 1; }\n"
            "cat \"$3\" > \"$0.took\"\n",
            0755);
  WriteFile(bin + "/lp.refuse", "");
  sandbox.env()["PATH"] = bin + ":" + getenv("PATH");
  std::string dir = sandbox.PrinterDir("p1");
  // A control line with SERVER in place of LOCAL_NET, so the daemon hands this job to lp rather
  // than a network printer.
  sandbox.QueueJob("p1", "1.a", "queued for the print service", "office SERVER D1.a alice");
  ASSERT_TRUE(sandbox.StartDaemon());
  ASSERT_TRUE(WaitFor([&] {
    return sandbox.Status("p1").rfind("ERROR: lp did not accept the job\nwill try again in", 0) == 0;
  })) << sandbox.Status("p1");
  EXPECT_TRUE(FileExists(dir + "/C1.a"));
  EXPECT_TRUE(FileExists(dir + "/D1.a"));
  // With the marker gone, the next retry is accepted and the job leaves the spool.
  unlink((bin + "/lp.refuse").c_str());
  ASSERT_TRUE(sandbox.JobGone("p1", "1.a"));
  EXPECT_EQ(ReadFile(bin + "/lp.took"), "queued for the print service");
}

}  // namespace
}  // namespace vprint::test
