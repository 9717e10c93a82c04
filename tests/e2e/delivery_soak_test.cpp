// Delivery under faults, end to end: 20 printer emulators on loopback
// addresses draw a fault at random for every connection and every status
// query (busy, silent, reset, hang-up mid-job, stall, flushing message,
// 3,000-byte replies); 500 jobs of random sizes are queued through the front
// end (which queues plain text unchanged) by several processes at once, while the daemon is killed and
// started again, stopped with VPrintDStop once, and met by a second daemon of another user once. At the end
// every job must have reached its printer whole, none twice unless a kill cut its delivery, and the spool
// must be empty. The last line printed holds the counts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/frontend_sandbox.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint::test {
namespace {

constexpr int kPrinters = 20;
constexpr int kSubmitters = 10;
constexpr int kJobs = 500;
constexpr int kDaemonKills = 5;
constexpr char kTimeScale[] = "0.01";
constexpr char kMarker[] = "soak job ";

std::string Address(int printer) {
  return "127.0.4." + std::to_string(printer);
}

// Each document names its job on its first line and is padded to a random
// size; the front end turns it into PostScript.
std::string Document(int job, size_t size) {
  std::string text = kMarker + std::to_string(job) + " end\n";
  while (text.size() < size) text += "line " + std::to_string(text.size()) + " of the soak document\n";
  return text;
}

// The job number a received stream carries, or -1.
int JobOf(const std::string& received) {
  size_t at = received.find(kMarker);
  return at == std::string::npos ? -1 : std::atoi(received.c_str() + at + sizeof kMarker - 1);
}

class SoakTest : public ::testing::Test {
 protected:
  SoakTest() : box_({"vprvpxxtty", "VPrintD", "VPrintDStop"}) {}

  void SetUp() override {
    std::random_device seed;
    statusPort_ = 40000 + static_cast<int>(seed() % 5000);
    std::vector<std::string> printers;
    for (int n = 1; n <= kPrinters; ++n)
      printers.push_back("lab" + std::to_string(n) + " " + Address(n) + ",lab" + std::to_string(n) +
                         " /opt/Vantra/vpxx/ppd/m.ppd LOCAL_NET NoGui Default");
    box_.WritePrinterList(printers);
    for (int n = 1; n <= kPrinters; ++n) {
      std::string dir = Printer(n);
      emulators_.push_back(std::make_unique<Child>(std::vector<std::string>{
          BinPath("printer_emulator"), "--dir", dir, "--address", Address(n), "--status-port",
          std::to_string(statusPort_), "--data-port", std::to_string(statusPort_ + 5000), "--random-faults",
          std::to_string(n * 7919 + static_cast<int>(seed() % 1000)), "--fault-rate", "0.3", "--quiet-ms",
          "20", "--lifetime", "280"}));
    }
    for (int n = 1; n <= kPrinters; ++n)
      ASSERT_TRUE(WaitFor([&] { return FileExists(Printer(n) + "/ready"); })) << "emulator " << n;
    // Another user's daemon must be able to walk to the spool tree.
    for (std::string dir = box_.sysroot(); dir.size() > 1; dir = dir.substr(0, dir.rfind('/')))
      chmod(dir.c_str(), 0755);
    chmod(box_.app().c_str(), 0755);
  }

  void TearDown() override {
    for (int round = 0; round < 5; ++round) {
      std::vector<pid_t> pids = FindProcesses("VPrintD", "VPRINT_SYSROOT=" + box_.sysroot());
      for (pid_t pid : pids) kill(pid, SIGKILL);
      for (pid_t pid : pids) waitpid(pid, nullptr, WNOHANG);
      if (pids.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    emulators_.clear();
  }

  std::string Printer(int n) const { return box_.root() + "/printer" + std::to_string(n); }

  RunOptions Options() const {
    RunOptions options = box_.Options();
    options.env["VPRINT_TIME_SCALE"] = kTimeScale;
    options.env["VPRINT_STATUS_PORT"] = std::to_string(statusPort_);
    options.env["VPRINT_DATA_PORT"] = std::to_string(statusPort_ + 5000);
    options.env["VPrintFileSourceDir"] = box_.userDir();
    return options;
  }

  // Queues jobs first..last (every kSubmitters-th) through the front end.
  void Submit(int first, std::atomic<int>& submitted) {
    std::mt19937 random(static_cast<unsigned>(first * 31 + 5));
    for (int job = first; job < kJobs; job += kSubmitters) {
      std::string name = "soak-" + std::to_string(job) + ".txt";
      std::string document = Document(job, 200 + random() % 30000);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        documents_[job] = document;
      }
      WriteFile(box_.userDir() + "/" + name, document);
      std::string printer = "-Plab" + std::to_string(1 + random() % kPrinters);
      RunResult result = box_.RunFrontEnd({printer, name}, Options());
      EXPECT_EQ(result.status, 0) << result.err;
      if (result.status == 0) ++submitted;
      std::lock_guard<std::mutex> lock(mutex_);
      frontEndSaid_[job] = printer + ": " + result.out + result.err;
    }
  }

  std::vector<pid_t> ServingDaemons() const {
    std::vector<pid_t> serving;
    for (pid_t pid : FindProcesses("VPrintD", "VPRINT_SYSROOT=" + box_.sysroot())) {
      std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
      size_t end = stat.rfind(')');
      if (end == std::string::npos) continue;
      std::istringstream fields(stat.substr(end + 2));
      std::string state;
      long parent = 0, group = 0, session = 0;
      fields >> state >> parent >> group >> session;
      if (session == pid && state != "Z") serving.push_back(pid);
    }
    return serving;
  }

  void StartDaemon(const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> argv = prefix;
    argv.push_back(box_.app() + "/VPrintD");
    test::Run(argv, Options());
  }

  // The jobs whose control file is in the spool now.
  std::set<int> QueuedJobs() const {
    std::set<int> jobs;
    for (int n = 1; n <= kPrinters; ++n)
      for (const std::string& name : box_.JobFiles("lab" + std::to_string(n), 'C')) {
        size_t at = name.find(".soak-");
        if (at != std::string::npos) jobs.insert(std::atoi(name.c_str() + at + 6));
      }
    return jobs;
  }

  bool SpoolEmpty() const {
    for (int n = 1; n <= kPrinters; ++n)
      for (const std::string& name : ListDir(box_.spoolDir("lab" + std::to_string(n))))
        if (name[0] != '.' || name.rfind(".invalid.", 0) == 0) return false;
    return true;
  }

  // Notes the jobs queued now: a kill may cut their delivery.
  void NoteQueued() {
    std::set<int> queued = QueuedJobs();
    std::lock_guard<std::mutex> lock(mutex_);
    cutByKill_.insert(queued.begin(), queued.end());
  }

  // Waits about millis while noting the queued jobs: a killed daemon's
  // senders work on until a new daemon ends them.
  void WatchWhile(int millis) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (std::chrono::steady_clock::now() < end) {
      NoteQueued();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Kills, stops and second daemons while the jobs are being queued; notes
  // which jobs were queued from every kill until a new daemon has ended the
  // killed one's senders (their delivery may be cut and done again).
  void Disturb(const std::atomic<bool>& submitting) {
    std::mt19937 random(4711);
    auto pause = [&] { return 300 + static_cast<int>(random() % 700); };
    for (int step = 0; step < kDaemonKills + 2; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause()));
      NoteQueued();
      if (step == 2) {
        RunResult stop = test::Run({box_.app() + "/VPrintDStop"}, Options());
        EXPECT_EQ(stop.status, 0) << stop.err;
        ++stops_;
      } else if (step == 4) {
        StartDaemon({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        ++otherUserStarts_;
        continue;  // nothing was killed
      } else {
        for (pid_t pid : ServingDaemons()) kill(pid, SIGKILL);
        ++kills_;
      }
      WatchWhile(pause());
      if (!submitting || random() % 2) StartDaemon();  // else the next front end starts it
      WaitFor([&] {
        NoteQueued();
        return !ServingDaemons().empty();
      });
      WatchWhile(300);
    }
  }

  FrontEndSandbox box_;
  int statusPort_ = 0;
  std::vector<std::unique_ptr<Child>> emulators_;
  std::mutex mutex_;
  std::set<int> cutByKill_;
  std::map<int, std::string> documents_;     // what each job's printer must receive
  std::map<int, std::string> frontEndSaid_;  // the front end's output for each job
  int kills_ = 0, stops_ = 0, otherUserStarts_ = 0;
};

TEST_F(SoakTest, EveryJobArrivesWholeAndNoneIsLostOrDoubled) {
  std::atomic<int> submitted{0};
  std::atomic<bool> submitting{true};
  std::vector<std::thread> submitters;
  for (int first = 0; first < kSubmitters; ++first)
    submitters.emplace_back([&, first] { Submit(first, submitted); });
  std::thread disturber([&] { Disturb(submitting); });
  for (auto& thread : submitters) thread.join();
  submitting = false;
  disturber.join();
  StartDaemon();
  ASSERT_TRUE(WaitFor([&] { return SpoolEmpty(); }, std::chrono::seconds(120)))
      << "left in the spool: " << ::testing::PrintToString(QueuedJobs());
  EXPECT_EQ(ServingDaemons().size(), 1u);

  // What the printers received: whole copies per job, and cut ones.
  std::map<int, int> whole;
  int partial = 0, connections = 0;
  for (int n = 1; n <= kPrinters; ++n) {
    for (const std::string& name : ListDir(Printer(n))) {
      if (name.rfind("job-", 0) != 0) continue;
      ++connections;
      std::string received = ReadFile(Printer(n) + "/" + name);
      int job = JobOf(received);
      if (job >= 0 && documents_[job] == received)
        ++whole[job];
      else
        ++partial;
    }
  }
  int retried = 0;
  std::istringstream log(ReadFile(box_.sysroot() + "/var/spool/Vantra/VPrintD.log"));
  for (std::string line; std::getline(log, line);)
    if (line.find(" failed: ") != std::string::npos) ++retried;

  int duplicatesByKill = 0, duplicatesOther = 0, missing = 0;
  for (int job = 0; job < kJobs; ++job) {
    auto found = whole.find(job);
    if (found == whole.end()) {
      ++missing;
      std::string where;
      for (int n = 1; n <= kPrinters; ++n)
        for (const std::string& name : ListDir(Printer(n)))
          if (name.rfind("job-", 0) == 0 && JobOf(ReadFile(Printer(n) + "/" + name)) == job)
            where += " printer" + std::to_string(n) + "/" + name + " (" +
                     std::to_string(ReadFile(Printer(n) + "/" + name).size()) + " of " +
                     std::to_string(documents_[job].size()) + " bytes)";
      std::string logged;
      std::istringstream lines(ReadFile(box_.sysroot() + "/var/spool/Vantra/VPrintD.log"));
      for (std::string line; std::getline(lines, line);)
        if (line.find(".soak-" + std::to_string(job) + ".") != std::string::npos ||
            line.find("invalid") != std::string::npos)
          logged += "\n  " + line;
      ADD_FAILURE() << "job " << job << " never arrived whole" << logged
                    << (cutByKill_.count(job) ? " (queued at a kill)" : "") << ";"
                    << (where.empty() ? " never seen" : where);
      continue;
    }
    if (found->second < 2) continue;
    if (cutByKill_.count(job)) {
      duplicatesByKill += found->second - 1;
    } else {
      duplicatesOther += found->second - 1;
      ADD_FAILURE() << "job " << job << " arrived whole " << found->second << " times";
    }
  }
  EXPECT_EQ(submitted.load(), kJobs);
  EXPECT_EQ(kills_, kDaemonKills);
  std::printf(
      "soak: submitted %d, delivered %zu, missing %d, retried %d, connections %d, cut copies %d, "
      "duplicates by kill %d, other duplicates %d (daemon kills %d, VPrintDStop %d, other user's daemon "
      "%d)\n",
      submitted.load(), whole.size(), missing, retried, connections, partial, duplicatesByKill,
      duplicatesOther, kills_, stops_, otherUserStarts_);
}

}  // namespace
}  // namespace vprint::test
