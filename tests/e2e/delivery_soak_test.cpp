// Delivery under faults, end to end: printer emulators on loopback
// addresses draw a fault at random for every connection and every status
// query (busy, silent, reset, hang-up mid-job, stall, slow drip, garbage
// replies, half-close, flushing message, 3,000-byte replies); jobs of random
// sizes are queued through the front end (which queues plain text unchanged)
// by several processes at once, some of them as another user, while the
// printer list is rewritten in place again and again, the daemon is killed
// (once while it sends that user's job) and started again, stopped with
// VPrintDStop once, met by that user's daemon while it serves, and once
// preceded by that user's daemon that root's start then takes over. One more
// printer cuts every connection: its one job must end held. At the end every
// other job must have reached its printer whole (a job its history calls
// delivered whose printer dropped acknowledged bytes is counted apart: raw
// TCP cannot show that), none twice at once, and the spool must hold nothing
// but the held job. The last line printed holds the
// counts. SOAK_JOBS, SOAK_PRINTERS and SOAK_KILLS make a longer run
// (tests/soak/run.sh).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/frontend_sandbox.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint::test {
namespace {

// The size of a run: the environment may ask for a longer one.
int Setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

const int kPrinters = Setting("SOAK_PRINTERS", 20);
const int kJobs = Setting("SOAK_JOBS", 500);
const int kDaemonKills = Setting("SOAK_KILLS", 5);
constexpr int kSubmitters = 10;
constexpr char kTimeScale[] = "0.01";
constexpr char kMarker[] = "soak job ";
constexpr char kUser[] = "65534";           // the other user (nobody)
constexpr int kFailingJob = -1;             // the one job of the printer that cuts every connection
constexpr int kFailingJobBytes = 20000;     // longer than what that printer takes
constexpr int kFailingPrinterCut = 3000;    // that printer hangs up after these bytes
constexpr int kRandomPrinterHoldAfter = 50;  // random faults never hold a job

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

// The job number a received stream carries, or -2 when it carries none.
int JobOf(const std::string& received) {
  size_t at = received.find(kMarker);
  return at == std::string::npos ? -2 : std::atoi(received.c_str() + at + sizeof kMarker - 1);
}

// The soak job a spool name (control or data file, history job name)
// belongs to, or -2.
int JobOfName(const std::string& name) {
  size_t at = name.find(".soak-");
  if (at == std::string::npos) return -2;
  constexpr std::string_view kFailing = ".soak-failing";
  return name.compare(at, kFailing.size(), kFailing) == 0 ? kFailingJob : std::atoi(name.c_str() + at + 6);
}

// Jobs whose connections to one printer overlapped in time: the emulator's
// event log orders connects and closes, and job-N names each connection's job.
std::set<int> JobsSentTwiceAtOnce(const std::string& printerDir) {
  std::set<int> twice;
  std::map<int, int> open;  // connection -> its job
  std::istringstream log(ReadFile(printerDir + "/events.log"));
  for (std::string line; std::getline(log, line);) {
    std::istringstream words(line);
    std::string event;
    int connection = 0;
    words >> event >> connection;
    if (event == "connect") {
      int job = JobOf(ReadFile(printerDir + "/job-" + std::to_string(connection)));
      for (const auto& [other, otherJob] : open)
        if (job != -2 && otherJob == job) twice.insert(job);
      open[connection] = job;
    } else if (event == "close" || event == "reset") {
      open.erase(connection);
    }
  }
  return twice;
}

class SoakTest : public ::testing::Test {
 protected:
  SoakTest() : box_({"vprvpxxtty", "VPrintD", "VPrintDStop"}) {}

  void SetUp() override {
    std::random_device seed;
    statusPort_ = 40000 + static_cast<int>(seed() % 5000);
    for (int n = 1; n <= kPrinters; ++n) listLines_.push_back(ListLine("lab" + std::to_string(n), n));
    listLines_.push_back(ListLine("labfail", kPrinters + 1));
    box_.WritePrinterList(listLines_);
    // Random faults may cut a job three times in a row; only the failing
    // printer's job is to be held.
    std::string holdAfter;
    for (int n = 1; n <= kPrinters; ++n)
      holdAfter += "lab" + std::to_string(n) + " " + std::to_string(kRandomPrinterHoldAfter) + "\n";
    WriteFile(box_.root() + "/opt/Vantra/M6zzholdafter", holdAfter);
    for (int n = 1; n <= kPrinters + 1; ++n) {
      std::vector<std::string> argv{BinPath("printer_emulator"), "--dir", Printer(n), "--address", Address(n),
                                    "--status-port", std::to_string(statusPort_), "--data-port",
                                    std::to_string(statusPort_ + 5000), "--quiet-ms", "20", "--lifetime", std::to_string(300 + kJobs)};
      if (n <= kPrinters) {
        for (const std::string& word :
             {std::string("--random-faults"), std::to_string(n * 7919 + static_cast<int>(seed() % 1000)),
              std::string("--fault-rate"), std::string("0.3")})
          argv.push_back(word);
      } else {
        argv.push_back("--close-after");
        argv.push_back(std::to_string(kFailingPrinterCut));
      }
      emulators_.push_back(std::make_unique<Child>(argv));
    }
    for (int n = 1; n <= kPrinters + 1; ++n)
      ASSERT_TRUE(WaitFor([&] { return FileExists(Printer(n) + "/ready"); })) << "emulator " << n;
    // The other user walks to the spool tree and the documents, and queues
    // into the spool directories as installed (sticky, writable by all).
    // Only the sandbox's own directories: the machine's /tmp keeps its mode.
    for (std::string dir = box_.sysroot(); dir.size() > box_.root().size(); dir = dir.substr(0, dir.rfind('/')))
      chmod(dir.c_str(), 0755);
    chmod(box_.app().c_str(), 0755);
    for (int n = 1; n <= kPrinters + 1; ++n) chmod(SpoolDir(n).c_str(), 01777);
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

  static std::string ListLine(const std::string& queue, int printer) {
    return queue + " " + Address(printer) + "," + queue + " /opt/Vantra/vpxx/ppd/m.ppd LOCAL_NET NoGui Default";
  }
  std::string Printer(int n) const { return box_.root() + "/printer" + std::to_string(n); }
  std::string Queue(int n) const { return n > kPrinters ? "labfail" : "lab" + std::to_string(n); }
  std::string SpoolDir(int n) const { return box_.spoolDir(Queue(n)); }
  std::string ListPath() const { return box_.root() + "/opt/Vantra/M6zzprinters"; }

  RunOptions Options() const {
    RunOptions options = box_.Options();
    options.env["VPRINT_TIME_SCALE"] = kTimeScale;
    options.env["VPRINT_STATUS_PORT"] = std::to_string(statusPort_);
    options.env["VPRINT_DATA_PORT"] = std::to_string(statusPort_ + 5000);
    options.env["VPrintFileSourceDir"] = box_.userDir();
    return options;
  }

  static std::vector<std::string> AsUser(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"setpriv", std::string("--reuid=") + kUser, std::string("--regid=") + kUser,
                               "--clear-groups"});
    return argv;
  }

  // Queues one job through the front end, as root or as the other user. A
  // front end that meets the printer list while it is being rewritten may
  // refuse the job (nothing queued); it is asked again.
  void QueueJob(int job, const std::string& queue, const std::string& document, bool asUser) {
    const std::string name = job == kFailingJob ? "soak-failing.txt" : "soak-" + std::to_string(job) + ".txt";
    WriteFile(box_.userDir() + "/" + name, document);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      documents_[job] = document;
      if (asUser) userJobs_.insert(job);
    }
    std::vector<std::string> argv{box_.app() + "/vprvpxxtty", "-P" + queue, name};
    RunResult result;
    for (int attempt = 0; attempt < 50; ++attempt) {
      result = test::Run(asUser ? AsUser(argv) : argv, Options());
      if (result.status == 0) break;
      ++refusedWhileListRewritten_;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(result.status, 0) << result.err;
    if (result.status == 0) ++submitted_;
  }

  // Queues jobs first, first + kSubmitters, ...; odd submitters are the other user.
  void Submit(int first) {
    std::mt19937 random(static_cast<unsigned>(first * 31 + 5));
    for (int job = first; job < kJobs; job += kSubmitters) {
      int printer = 1 + static_cast<int>(random() % kPrinters);
      QueueJob(job, Queue(printer), Document(job, 200 + random() % 30000), first % 2 == 1);
    }
  }

  // Rewrites the printer list in place, as an editor or a shell redirection
  // does: emptied first, then written in two parts (cut at a line), with
  // pauses between, until told to stop.
  void RewriteList(const std::atomic<bool>& running) {
    std::mt19937 random(99);
    std::string text;
    for (const std::string& line : listLines_) text += line + "\n";
    while (running) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 300));
      int fd = open(ListPath().c_str(), O_WRONLY | O_TRUNC);
      if (fd < 0) continue;
      size_t cut = text.find('\n', random() % text.size());
      cut = cut == std::string::npos ? text.size() : cut + 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      bool written = write(fd, text.data(), cut) == static_cast<ssize_t>(cut);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      written = written && write(fd, text.data() + cut, text.size() - cut) == static_cast<ssize_t>(text.size() - cut);
      close(fd);
      EXPECT_TRUE(written);
      ++listRewrites_;
    }
  }

  // Daemons that serve: session leaders (senders are not), with their user.
  std::map<pid_t, uid_t> ServingDaemons() const {
    std::map<pid_t, uid_t> serving;
    for (pid_t pid : FindProcesses("VPrintD", "VPRINT_SYSROOT=" + box_.sysroot())) {
      std::string proc = "/proc/" + std::to_string(pid);
      std::string stat = ReadFile(proc + "/stat");
      size_t end = stat.rfind(')');
      struct stat info {};
      if (end == std::string::npos || ::stat(proc.c_str(), &info) != 0) continue;
      std::istringstream fields(stat.substr(end + 2));
      std::string state;
      long parent = 0, group = 0, session = 0;
      fields >> state >> parent >> group >> session;
      if (session == pid && state != "Z") serving[pid] = info.st_uid;
    }
    return serving;
  }
  bool RootServes() const {
    for (const auto& [pid, uid] : ServingDaemons())
      if (uid == 0) return true;
    return false;
  }

  void StartDaemon(bool asUser = false) {
    std::vector<std::string> argv{box_.app() + "/VPrintD"};
    test::Run(asUser ? AsUser(argv) : argv, Options());
  }

  void KillServingDaemons() {
    for (const auto& [pid, uid] : ServingDaemons()) kill(pid, SIGKILL);
    ++kills_;
  }

  // The jobs whose control file is in the spool now.
  std::set<int> QueuedJobs() const {
    std::set<int> jobs;
    for (int n = 1; n <= kPrinters + 1; ++n)
      for (const std::string& name : box_.JobFiles(Queue(n), 'C')) jobs.insert(JobOfName(name));
    return jobs;
  }

  // What the spool holds besides the held job and the daemon's bookkeeping.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> left;
    for (int n = 1; n <= kPrinters + 1; ++n)
      for (const std::string& name : ListDir(SpoolDir(n))) {
        bool held = n > kPrinters && JobOfName(name) == kFailingJob;
        if (!held && (name[0] != '.' || name.rfind(".invalid.", 0) == 0 || name.rfind(".held.", 0) == 0))
          left.push_back(Queue(n) + "/" + name);
      }
    return left;
  }

  // Held jobs: their markers.
  int HeldJobs() const {
    int held = 0;
    for (int n = 1; n <= kPrinters + 1; ++n)
      for (const std::string& name : ListDir(SpoolDir(n))) held += name.rfind(".held.", 0) == 0;
    return held;
  }

  // The other user's job being sent now, from the printers' status files.
  bool SendingUsersJob() {
    for (int n = 1; n <= kPrinters; ++n) {
      std::string status = ReadFile(SpoolDir(n) + "/.status");
      if (!Has(status, "sending file")) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      if (userJobs_.count(JobOfName(status))) return true;
    }
    return false;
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

  void WaitUntilServed(const std::function<bool()>& served) {
    WaitFor([&] {
      NoteQueued();
      return served();
    });
  }

  // Kills, stops and the other user's daemons while the jobs are being
  // queued; notes which jobs were queued from every kill until a new daemon
  // has ended the killed one's senders (their delivery may be cut and done
  // again).
  void Disturb(const std::atomic<bool>& submitting) {
    std::mt19937 random(4711);
    auto pause = [&] { return 300 + static_cast<int>(random() % 700); };
    const int steps = kDaemonKills + 2;  // all but the stop and the user's start while root serves kill
    for (int step = 0; step < steps; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause()));
      NoteQueued();
      if (step == 1) {
        // Root's daemon killed while it sends the other user's job: the
        // user's next print starts the user's daemon, which must not send
        // that job a second time while root's orphan sender still does.
        if (WaitFor([&] { return SendingUsersJob(); }, std::chrono::seconds(5))) ++killsWhileSendingUsersJob_;
        KillServingDaemons();
        WatchWhile(pause());
        StartDaemon(true);
        ++userStarts_;
        WaitUntilServed([&] { return !ServingDaemons().empty(); });
        WatchWhile(pause());
        StartDaemon();  // root takes over
        ++takeovers_;
        WaitUntilServed([&] { return RootServes(); });
        WatchWhile(300);
        continue;
      }
      if (step == 3) {
        RunResult stop = test::Run({box_.app() + "/VPrintDStop"}, Options());
        EXPECT_EQ(stop.status, 0) << stop.err;
        ++stops_;
      } else if (step == 5) {
        StartDaemon(true);  // meets root's daemon
        ++userStarts_;
        continue;
      } else if (step == 6) {
        // The user's daemon first (no root daemon runs), then root's start.
        KillServingDaemons();
        WatchWhile(pause());
        StartDaemon(true);
        ++userStarts_;
        WaitUntilServed([&] { return !ServingDaemons().empty(); });
        WatchWhile(pause());
        StartDaemon();
        ++takeovers_;
        WaitUntilServed([&] { return RootServes(); });
        WatchWhile(300);
        continue;
      } else {
        KillServingDaemons();
      }
      WatchWhile(pause());
      if (!submitting || random() % 2) StartDaemon();  // else the next front end starts it
      WaitUntilServed([&] { return !ServingDaemons().empty(); });
      WatchWhile(300);
    }
  }

  // Outcomes in the history of every printer: job -> outcomes.
  std::map<int, std::vector<std::string>> HistoryOutcomes() const {
    std::map<int, std::vector<std::string>> outcomes;
    for (int n = 1; n <= kPrinters + 1; ++n) {
      std::istringstream lines(ReadFile(SpoolDir(n) + "/.history.1") + ReadFile(SpoolDir(n) + "/.history"));
      for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (fields.size() >= 9) outcomes[JobOfName(fields[4])].push_back(fields[8]);
      }
    }
    return outcomes;
  }

  FrontEndSandbox box_;
  int statusPort_ = 0;
  std::vector<std::string> listLines_;
  std::vector<std::unique_ptr<Child>> emulators_;
  std::mutex mutex_;
  std::set<int> cutByKill_;
  std::set<int> userJobs_;                   // jobs queued by the other user
  std::map<int, std::string> documents_;     // what each job's printer must receive
  std::atomic<int> submitted_{0}, refusedWhileListRewritten_{0}, listRewrites_{0};
  int kills_ = 0, stops_ = 0, userStarts_ = 0, takeovers_ = 0, killsWhileSendingUsersJob_ = 0;
};

TEST_F(SoakTest, EveryJobArrivesWholeAndNoneIsLostOrDoubled) {
  std::atomic<bool> submitting{true};
  std::atomic<bool> rewriting{true};
  std::vector<std::thread> submitters;
  for (int first = 0; first < kSubmitters; ++first) submitters.emplace_back([&, first] { Submit(first); });
  std::thread failing([&] { QueueJob(kFailingJob, "labfail", Document(kFailingJob, kFailingJobBytes), true); });
  std::thread rewriter([&] { RewriteList(rewriting); });
  std::thread disturber([&] { Disturb(submitting); });
  for (auto& thread : submitters) thread.join();
  failing.join();
  submitting = false;
  disturber.join();
  rewriting = false;
  rewriter.join();
  StartDaemon();
  ASSERT_TRUE(WaitFor([&] { return Leftovers().empty() && HeldJobs() == 1; }, std::chrono::seconds(std::max(120, kJobs / 5))))
      << "left in the spool: " << ::testing::PrintToString(Leftovers()) << ", held " << HeldJobs();
  const std::map<pid_t, uid_t> serving = ServingDaemons();
  ASSERT_EQ(serving.size(), 1u);
  EXPECT_EQ(serving.begin()->second, 0u) << "the daemon serving at the end is root's";

  // What the printers received: whole copies per job, cut ones, and jobs
  // whose connections overlapped.
  std::map<int, int> whole;
  std::set<int> twiceAtOnce;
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
    for (int job : JobsSentTwiceAtOnce(Printer(n))) twiceAtOnce.insert(job);
  }
  std::map<std::string, int> faults;  // faults drawn, by name
  for (int n = 1; n <= kPrinters; ++n) {
    std::istringstream events(ReadFile(Printer(n) + "/events.log"));
    for (std::string line; std::getline(events, line);)
      if (line.rfind("fault ", 0) == 0)
        ++faults[line.substr(line.rfind(' ') + 1)];
      else if (line == "refuse")  // reset at the accept: no connection number
        ++faults["reset"];
  }
  std::string drawn;
  for (const auto& [name, count] : faults) drawn += " " + name + " " + std::to_string(count);
  int retried = 0;
  std::istringstream log(ReadFile(box_.sysroot() + "/var/spool/Vantra/VPrintD.log"));
  for (std::string line; std::getline(log, line);)
    if (line.find(" failed: ") != std::string::npos) ++retried;
  const std::map<int, std::vector<std::string>> history = HistoryOutcomes();

  int sentAgainAfterCrash = 0, duplicatesOther = 0, lost = 0, lostAfterAcknowledged = 0;
  for (int job = 0; job < kJobs; ++job) {
    auto found = whole.find(job);
    if (found == whole.end()) {
      auto outcomes = history.find(job);
      bool delivered = outcomes != history.end() &&
                       std::count(outcomes->second.begin(), outcomes->second.end(), "delivered") > 0;
      // Delivered as far as raw TCP can tell (the printer's TCP acknowledged
      // every byte), yet the printer kept no whole copy.
      (delivered ? lostAfterAcknowledged : lost)++;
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
      std::ostringstream what;
      what << "job " << job << " never arrived whole" << (delivered ? " (history: delivered)" : "") << logged
           << (cutByKill_.count(job) ? " (queued at a kill)" : "") << ";" << (where.empty() ? " never seen" : where);
      // A printer that drops bytes its TCP acknowledged cannot be told from
      // one that printed them (a hang-up drawn at random that comes later
      // than the reply window): such a job is counted and shown, not failed.
      if (delivered)
        std::printf("%s\n", what.str().c_str());
      else
        ADD_FAILURE() << what.str();
      continue;
    }
    if (found->second < 2) continue;
    if (cutByKill_.count(job)) {
      sentAgainAfterCrash += found->second - 1;
    } else {
      duplicatesOther += found->second - 1;
      ADD_FAILURE() << "job " << job << " arrived whole " << found->second << " times";
    }
  }
  for (int job : twiceAtOnce) ADD_FAILURE() << "job " << job << " was sent twice at once";
  // The failing printer's job: held after its attempts, never delivered.
  auto failingOutcomes = history.find(kFailingJob);
  EXPECT_TRUE(failingOutcomes != history.end() && failingOutcomes->second == std::vector<std::string>{"held"});
  // Beyond the odd late hang-up, jobs "delivered" yet missing would be a
  // fault of the sender's acknowledgement check.
  EXPECT_LE(lostAfterAcknowledged, std::max(1, kJobs / 200));
  EXPECT_EQ(submitted_.load(), kJobs + 1);
  EXPECT_EQ(kills_, kDaemonKills);
  EXPECT_GT(listRewrites_.load(), 0);
  std::printf(
      "soak: submitted %d, delivered %zu, lost %d, lost after the printer's TCP acknowledged every byte %d, "
      "sent twice at once %zu, sent again after a crash %d, other duplicates %d, held %d, leftovers %zu; "
      "retried %d, connections %d, cut copies %d, front-end refusals while the list was rewritten %d "
      "(list rewrites %d, daemon kills %d of them %d while the other user's job was being sent, VPrintDStop %d, "
      "other user's daemon starts %d, root take-overs %d; connection faults:%s)\n",
      submitted_.load(), whole.size(), lost, lostAfterAcknowledged, twiceAtOnce.size(), sentAgainAfterCrash,
      duplicatesOther, HeldJobs(), Leftovers().size(), retried, connections, partial,
      refusedWhileListRewritten_.load(), listRewrites_.load(), kills_, killsWhileSendingUsersJob_, stops_,
      userStarts_, takeovers_, drawn.c_str());
}

}  // namespace
}  // namespace vprint::test
