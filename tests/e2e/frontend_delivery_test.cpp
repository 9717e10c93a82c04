// Requests that go all the way: vprvpxxtty queues them, the VPrintD it
// starts delivers them to the printer emulator. Every process started here is
// stopped by process id when the test ends, also when it fails.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/frontend_sandbox.hpp"

namespace vprint::test {
namespace {

constexpr char kAddress[] = "127.0.0.61";
constexpr char kStatusPort[] = "23561";
constexpr char kDataPort[] = "23562";

class FrontEndDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.WritePrinterList(
        {std::string("lab1 ") + kAddress + ",lab1 /opt/Vantra/vpxx/ppd/m.ppd LOCAL_NET NoGui Default"});
    emulator_ = std::make_unique<Child>(std::vector<std::string>{
        BinPath("printer_emulator"), "--dir", printer(), "--address", kAddress, "--status-port", kStatusPort,
        "--data-port", kDataPort, "--lifetime", "200"});
    ASSERT_TRUE(WaitFor([&] { return FileExists(printer() + "/ready"); }))
        << "the printer emulator did not start";
  }

  // Stops this sandbox's daemon and senders and waits until they are gone
  // from the process table: VPrintD finds other daemons by process name, so
  // a killed one that lingers would keep the next test's daemon from starting.
  void TearDown() override {
    const std::vector<pid_t> daemons = FindProcesses("VPrintD", "VPRINT_SYSROOT=" + box_.sysroot());
    for (pid_t pid : daemons) kill(pid, SIGKILL);
    EXPECT_TRUE(WaitFor([&] {
      return std::none_of(daemons.begin(), daemons.end(),
                          [](pid_t pid) { return FileExists("/proc/" + std::to_string(pid)); });
    }));
    emulator_.reset();
  }

  std::string printer() const { return box_.root() + "/printer"; }

  RunOptions Options(const std::string& cwd = "") const {
    RunOptions options = box_.Options(cwd);
    options.env["VPRINT_STATUS_PORT"] = kStatusPort;
    options.env["VPRINT_DATA_PORT"] = kDataPort;
    options.env["VPRINT_TIME_SCALE"] = "0.005";
    return options;
  }

  // The jobs the printer has received completely, by connection number.
  std::vector<std::string> ReceivedJobs() const {
    std::vector<std::string> jobs;
    const std::string events = ReadFile(printer() + "/events.log");
    for (int n = 1; Has(events, "close " + std::to_string(n) + " "); ++n) {
      jobs.push_back(ReadFile(printer() + "/job-" + std::to_string(n)));
    }
    return jobs;
  }

  bool SpoolIsEmpty() const {
    return box_.JobFiles("lab1", 'C').empty() && box_.JobFiles("lab1", 'D').empty();
  }

  FrontEndSandbox box_{{"vprvpxxtty", "VPrintD"}};
  std::unique_ptr<Child> emulator_;
};

TEST_F(FrontEndDeliveryTest, InterfaceScriptRequestReachesThePrinterByteExact) {
  std::string script = ReadFile(FixturePath("frontend/interface.sh.in"));
  for (auto at = script.find("@APPDIR@"); at != std::string::npos; at = script.find("@APPDIR@"))
    script.replace(at, 8, box_.app());
  MakeDirs(box_.root() + "/interface");
  WriteFile(box_.root() + "/interface/lab1", script, 0755);  // run under the queue's name

  std::string pcl =
      "\x1b"
      "E";
  for (int byte = 0; byte < 256; ++byte) pcl += static_cast<char>(byte);
  pcl +=
      "\x1b"
      "E";
  const std::string postscript =
      "%!PS-Adobe-3.0\n/Times-Roman 12 selectfont 72 720 moveto (one) show showpage\n";
  WriteFile(box_.root() + "/request-1", postscript);
  // A blank in a file name must reach the front end as part of one argument.
  WriteFile(box_.root() + "/request 2", pcl);

  const RunResult run = test::Run({box_.root() + "/interface/lab1", "lab1-17", "host9!bob", "title", "1", "",
                                   box_.root() + "/request-1", box_.root() + "/request 2"},
                                  Options());
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(WaitFor([&] { return ReceivedJobs().size() == 1 && SpoolIsEmpty(); }, std::chrono::seconds(30)))
      << ReadFile(printer() + "/events.log");
  EXPECT_EQ(ReceivedJobs()[0], postscript + pcl);
}

TEST_F(FrontEndDeliveryTest, FiftyFrontEndsForOneFileNameMakeFiftyJobs) {
  constexpr int kJobs = 50;
  std::set<std::string> expected;
  std::vector<std::unique_ptr<Child>> frontEnds;
  for (int i = 0; i < kJobs; ++i) {
    const std::string dir = box_.userDir() + "/d" + std::to_string(i);
    MakeDirs(dir);
    const std::string text = "document " + std::to_string(i) + "\n";
    WriteFile(dir + "/report.txt", text);
    expected.insert(text);
  }
  // The daemon runs already and has made its first pass (which clears out
  // data files without a control file), as after the boot script started
  // it: the fifty daemon starts of the front ends end at once.
  Child starter({box_.app() + "/VPrintD"}, Options());
  ASSERT_EQ(starter.Wait(), 0);
  ASSERT_TRUE(WaitFor([&] { return ReadFile(box_.spoolDir("lab1") + "/.status") == "idle"; }));
  for (int i = 0; i < kJobs; ++i) {
    RunOptions options = Options();
    options.env["VPrintFileSourceDir"] = box_.userDir() + "/d" + std::to_string(i);
    frontEnds.push_back(
        std::make_unique<Child>(std::vector<std::string>{box_.app() + "/vprvpxxtty", "-Plab1", "report.txt"},
                                options, "", box_.root() + "/front-end-" + std::to_string(i) + ".err"));
  }
  for (int i = 0; i < kJobs; ++i) {
    EXPECT_EQ(frontEnds[i]->Wait(), 0);
    EXPECT_EQ(ReadFile(box_.root() + "/front-end-" + std::to_string(i) + ".err"), "") << "front end " << i;
  }
  // Every document is in a job of its own: queued, or already received whole
  // (the spool is read first: a job leaves it only after it was received).
  std::set<std::string> queuedOrReceived;
  for (const auto& data : box_.JobFiles("lab1", 'D')) {
    const std::string text = ReadFile(box_.spoolDir("lab1") + "/" + data);
    if (!text.empty()) queuedOrReceived.insert(text);
  }
  for (const auto& job : ReceivedJobs()) queuedOrReceived.insert(job);
  EXPECT_EQ(queuedOrReceived, expected);

  ASSERT_TRUE(
      WaitFor([&] { return ReceivedJobs().size() >= kJobs && SpoolIsEmpty(); }, std::chrono::seconds(60)))
      << ReceivedJobs().size() << " jobs received";
  const std::vector<std::string> jobs = ReceivedJobs();
  EXPECT_EQ(jobs.size(), static_cast<size_t>(kJobs));
  EXPECT_EQ(std::set<std::string>(jobs.begin(), jobs.end()), expected);  // none lost, none merged
}

// Job names repeat: a request named in the same second as one whose files the
// printer's sender has just removed gets the same name, while the daemon may
// still hold the finished task of the first.
TEST_F(FrontEndDeliveryTest, AJobNamedLikeOneJustDeliveredIsDeliveredToo) {
  RunOptions options = Options();
  options.env["VPRINT_TIME_SCALE"] = "0.02";  // the daemon pauses 0.1 to 0.4 s between passes
  options.env["VPrintFileSourceDir"] = box_.userDir();
  Child starter({box_.app() + "/VPrintD"}, options);
  ASSERT_EQ(starter.Wait(), 0);
  ASSERT_TRUE(WaitFor([&] { return ReadFile(box_.spoolDir("lab1") + "/.status") == "idle"; }));
  const auto printReport = [&](const std::string& text) {
    WriteFile(box_.userDir() + "/report.txt", text);
    EXPECT_EQ(box_.RunFrontEnd({"-Plab1", "report.txt"}, options).status, 0);
    const auto queued = box_.JobFiles("lab1", 'D');
    return queued.empty() ? std::string() : queued.front();
  };
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Start early in a second, so both requests can be named in it.
    ASSERT_TRUE(WaitFor([] {
      return std::chrono::system_clock::now().time_since_epoch() % std::chrono::seconds(1) <
             std::chrono::milliseconds(100);
    }));
    const size_t before = ReceivedJobs().size();
    const std::string first = printReport("first " + std::to_string(attempt) + "\n");
    ASSERT_TRUE(WaitFor([&] { return ReceivedJobs().size() > before && SpoolIsEmpty(); }));
    const std::string second = printReport("second " + std::to_string(attempt) + "\n");
    const bool sameName = !first.empty() && first == second;
    ASSERT_TRUE(WaitFor([&] { return ReceivedJobs().size() > before + 1 && SpoolIsEmpty(); }))
        << "job " << second << " was not delivered (the first job was " << first << ")";
    if (sameName) {
      EXPECT_EQ(ReceivedJobs().back(), "second " + std::to_string(attempt) + "\n");
      return;
    }
  }
  GTEST_SKIP() << "the two requests were never named in the same second";
}

TEST_F(FrontEndDeliveryTest, FilterRequestOfThreeDocumentsIsDeliveredAsOneJob) {
  const std::string lpd = box_.root() + "/lpd";
  MakeDirs(lpd);
  WriteFile(lpd + "/.config", "lab1 " + box_.app() + "\n");
  WriteFile(lpd + "/lock", "4711\ncfA017host1\n");
  WriteFile(lpd + "/cfA017host1", "Hhost1\nPbob\nJreport\nfdfA017host1\nfdfB017host1\nfdfC017host1\n");
  for (const char* doc : {"dfA017host1", "dfB017host1", "dfC017host1"}) {
    WriteFile(lpd + "/" + doc, std::string("text of ") + doc + "\n");
  }
  for (const char* doc : {"dfA017host1", "dfB017host1", "dfC017host1"}) {
    RunOptions options = Options(lpd);
    options.input = ReadFile(lpd + "/" + doc);  // lpd gives the filter each document on standard input
    const RunResult result = test::Run({box_.app() + "/vprvpxxtty", "-f"}, options);
    ASSERT_EQ(result.status, 0) << result.err;
  }
  ASSERT_TRUE(
      WaitFor([&] { return ReceivedJobs().size() == 1 && SpoolIsEmpty(); }, std::chrono::seconds(30)));
  EXPECT_EQ(ReceivedJobs()[0], "text of dfA017host1\ntext of dfB017host1\ntext of dfC017host1\n");
}

}  // namespace
}  // namespace vprint::test
