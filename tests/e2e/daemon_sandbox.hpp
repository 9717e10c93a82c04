// The daemon's end-to-end sandbox: a temporary VPRINT_SYSROOT with a spool
// tree, printer emulators on loopback addresses, and the VPrintD started in
// it. Everything started here is stopped by process id when the sandbox
// goes, also when a test fails.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/testsupport.hpp"

namespace vprint::test {

inline constexpr char kDaemonName[] = "VPrintD";
// Runs a command as the unprivileged user nobody (StartDaemon's asUser).
inline const std::vector<std::string> kAsNobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                                   "--clear-groups"};

// The blank-separated words of a control line.
inline std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// One printer emulator on its own loopback address.
class Emulator {
 public:
  Emulator(const std::string& dir, const std::string& address, int statusPort, int dataPort,
           const std::vector<std::string>& options)
      : dir_(dir), address_(address) {
    std::vector<std::string> argv = {BinPath("printer_emulator"),
                                     "--dir",
                                     dir,
                                     "--address",
                                     address,
                                     "--status-port",
                                     std::to_string(statusPort),
                                     "--data-port",
                                     std::to_string(dataPort),
                                     "--lifetime",
                                     "100"};
    argv.insert(argv.end(), options.begin(), options.end());
    child_ = std::make_unique<Child>(argv, RunOptions{}, "", dir + ".stderr");
    ready_ = WaitFor([&] { return FileExists(dir + "/ready") || !child_->Running(); }) && child_->Running();
  }
  bool ready() const { return ready_; }
  const std::string& address() const { return address_; }
  std::string Job(int n) const { return ReadFile(dir_ + "/job-" + std::to_string(n)); }
  std::string Events() const { return ReadFile(dir_ + "/events.log"); }
  bool Logged(const std::string& line) const {
    return ("\n" + Events()).find("\n" + line + "\n") != std::string::npos;
  }
  // Waits until connection n has ended.
  bool JobClosed(int n) const {
    return WaitFor([&] { return Events().find("close " + std::to_string(n) + " ") != std::string::npos; });
  }
  void Stop() { child_.reset(); }

 private:
  std::string dir_, address_;
  std::unique_ptr<Child> child_;
  bool ready_ = false;
};

// Records every distinct content a status file takes, as fast as it can
// read it; quick changes between two reads may be missed, and the empty
// moment of each rewrite is not recorded.
class StatusRecorder {
 public:
  explicit StatusRecorder(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        std::string text = ReadFile(path_);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (!text.empty() && (seen_.empty() || seen_.back() != text)) seen_.push_back(text);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
  }
  ~StatusRecorder() {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  // What was seen once the recorder itself has read last as the newest text
  // (another reader may see a change a moment before the recorder does).
  std::vector<std::string> SeenUntil(const std::string& last) {
    WaitFor([&] {
      std::vector<std::string> seen = Seen();
      return !seen.empty() && seen.back() == last;
    });
    return Seen();
  }

 private:
  std::string path_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> seen_;
  std::thread thread_;
};

// Every text written to a printer's status file, in order and none missed:
// a FIFO of the test's user takes the status file's place (the daemon and
// its senders append each text to a FIFO of their own user instead of
// rewriting a file), and a thread reads it from before the daemon starts.
// The texts come as one stream; readers that open the status file as a file
// see nothing while it is in place.
class StatusStream {
 public:
  explicit StatusStream(const std::string& path) {
    unlink(path.c_str());
    EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
    chmod(path.c_str(), 0644);
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a reader first: writers never wait
    EXPECT_GE(fd_, 0) << path;
    thread_ = std::thread([this] {
      char buffer[4096];
      while (!stop_) {
        ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got > 0) {
          std::lock_guard<std::mutex> lock(mutex_);
          stream_.append(buffer, static_cast<size_t>(got));
        } else {
          std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
      }
    });
  }
  ~StatusStream() {
    stop_ = true;
    thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  StatusStream(const StatusStream&) = delete;
  StatusStream& operator=(const StatusStream&) = delete;
  std::string Text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stream_;
  }
  // Waits until the latest text written ends the stream as last does.
  bool EndsWith(const std::string& last) {
    return WaitFor([&] {
      std::string text = Text();
      return text.size() >= last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0;
    });
  }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string stream_;
  std::thread thread_;
};

class DaemonSandbox {
 public:
  explicit DaemonSandbox(const std::string& timeScale = "0.02")
      : statusPort_(41000 + static_cast<int>(std::random_device{}() % 5000)), dataPort_(statusPort_ + 5000) {
    // Ports drawn at random: in a private PID namespace every test program
    // has the same small process id, while the loopback network is shared
    // with every other test run on the machine.
    env_ = {{"VPRINT_SYSROOT", root_.path()},
            {"VPRINT_TIME_SCALE", timeScale},
            {"VPRINT_STATUS_PORT", std::to_string(statusPort_)},
            {"VPRINT_DATA_PORT", std::to_string(dataPort_)}};
    MakeDirs(SpoolRoot());
    // The daemon runs from an installation directory with the printer list
    // beside it, against which it checks every job.
    MakeDirs(root_ / "site/app");
    WriteFile(PrinterList(), "");
    // The daemon leaves its starter at once; as the subreaper this test
    // inherits it (and its senders) and so can reap them when it stops them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
  ~DaemonSandbox() { StopDaemon(); }
  DaemonSandbox(const DaemonSandbox&) = delete;
  DaemonSandbox& operator=(const DaemonSandbox&) = delete;

  const std::string& root() const { return root_.path(); }
  std::string SpoolRoot() const { return root_.path() + "/var/spool/Vantra"; }
  std::string PrinterDir(const std::string& printer, const std::string& product = "vpxx") const {
    std::string dir = SpoolRoot() + "/" + product + "/" + printer;
    MakeDirs(dir);
    return dir;
  }
  std::string Status(const std::string& printer) const { return ReadFile(PrinterDir(printer) + "/.status"); }
  std::map<std::string, std::string>& env() { return env_; }

  // A printer emulator on 127.0.3.<n> with the sandbox's ports.
  Emulator& AddEmulator(int n, const std::vector<std::string>& options = {}) {
    std::string dir = root_ / ("printer" + std::to_string(n) + "-" + std::to_string(emulators_.size()));
    emulators_.push_back(
        std::make_unique<Emulator>(dir, "127.0.3." + std::to_string(n), statusPort_, dataPort_, options));
    EXPECT_TRUE(emulators_.back()->ready()) << ReadFile(dir + ".stderr");
    return *emulators_.back();
  }

  std::string PrinterList() const { return root_ / "site/M6zzprinters"; }
  // Adds a printer list entry: jobs of <product>/<printer> go to destination
  // over connection type connType.
  void AllowPrinter(const std::string& printer, const std::string& destination, const std::string& connType,
                    const std::string& product = "vpxx") const {
    const std::string line = "q" + printer + " " + destination + "," + printer + " /opt/" + product +
                             "/ppd/m.ppd " + connType + "\n";
    const std::string list = ReadFile(PrinterList());
    if (list.find(line) != std::string::npos) return;
    // Replaced in one step, as an administrator's tool does: a running
    // daemon never reads a half-written list and takes its jobs as invalid.
    const std::string next = PrinterList() + ".new";
    WriteFile(next, list + line);
    rename(next.c_str(), PrinterList().c_str());
  }

  // Writes the data file, then the control file, the way the front end does
  // (the control file under a dot name, renamed into place whole: a daemon
  // pass that reads a control file still being written takes it as invalid
  // and removes it), and lets the control line's destination and type
  // through the printer list.
  void QueueJob(const std::string& printer, const std::string& job, const std::string& data,
                const std::string& controlLine) const {
    std::vector<std::string> words = SplitWords(controlLine);
    if (words.size() >= 2) AllowPrinter(printer, words[0], words[1]);
    std::string dir = PrinterDir(printer);
    WriteFile(dir + "/D" + job, data, 0666);
    const std::string hidden = dir + "/.C" + job + ".new";
    WriteFile(hidden, controlLine, 0666);
    rename(hidden.c_str(), (dir + "/C" + job).c_str());
  }
  void QueueNetworkJob(const std::string& printer, const std::string& job, const std::string& data,
                       const Emulator& emulator) const {
    QueueJob(printer, job, data, emulator.address() + " NIS D" + job + " alice");
  }

  // Starts VPrintD; its standard streams go to files of the sandbox. False
  // when another daemon already runs on this machine (then this test cannot
  // run its own) or when the daemon did not come up.
  // asUser: a command line put before the daemon's (kAsNobody); alone:
  // false when this test runs other daemons already.
  bool StartDaemon(const std::vector<std::string>& asUser = {}, bool alone = true) {
    // A daemon of an earlier test may still be on its way out.
    if (!WaitFor([&] { return !alone || FindProcesses(kDaemonName).empty(); }, std::chrono::seconds(10))) {
      ADD_FAILURE() << "another VPrintD runs on this machine; run the daemon tests alone";
      return false;
    }
    RunOptions options;
    options.env = env_;
    options.cwd = root_.path();
    std::string daemon = root_ / "site/app/VPrintD";
    if (!FileExists(daemon)) WriteFile(daemon, ReadFile(BinPath(kDaemonName)), 0755);
    std::vector<std::string> argv = asUser.empty() ? std::vector<std::string>{} : asUser;
    argv.push_back(daemon);
    Child starter(argv, options, root_ / "daemon.out", root_ / "daemon.err");
    EXPECT_EQ(starter.Wait(), 0);
    return WaitFor([&] { return !Daemons().empty(); });
  }
  // The serving daemons: those leading their own session (senders do not).
  std::vector<pid_t> ServingDaemons() const {
    std::vector<pid_t> serving;
    for (pid_t pid : Daemons()) {
      std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
      size_t end = stat.rfind(')');
      if (end == std::string::npos) continue;
      std::istringstream fields(stat.substr(end + 2));
      std::string state;
      long parent, group, session;
      fields >> state >> parent >> group >> session;
      if (session == pid) serving.push_back(pid);
    }
    return serving;
  }
  // The daemon and its sender children.
  std::vector<pid_t> Daemons() const { return FindProcesses(kDaemonName, "VPRINT_SYSROOT=" + root_.path()); }
  // Kills the sandbox's daemon and senders and reaps them, so no trace of
  // them is left in the process table for the next test. Killed ones are
  // found by the environment while they live and as children of this
  // process (the subreaper) once they are zombies.
  void StopDaemon() {
    for (int round = 0; round < 5; ++round) {
      std::vector<pid_t> pids = Daemons();
      for (pid_t pid : FindProcesses(kDaemonName))
        if (ParentOf(pid) == getpid()) pids.push_back(pid);
      if (pids.empty()) return;
      for (pid_t pid : pids) kill(pid, SIGKILL);
      for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    }
  }
  // What the daemon wrote: its log in the spool root (its starter's own
  // standard error is not the daemon's).
  std::string DaemonErrors() const { return ReadFile(SpoolRoot() + "/VPrintD.log"); }

  // Waits until both files of a job are gone.
  bool JobGone(const std::string& printer, const std::string& job) const {
    std::string dir = PrinterDir(printer);
    return WaitFor([&] { return !FileExists(dir + "/C" + job) && !FileExists(dir + "/D" + job); });
  }
  bool StatusBecomes(const std::string& printer, const std::string& text) const {
    return WaitFor([&] { return Status(printer) == text; });
  }

 private:
  static pid_t ParentOf(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t end = stat.rfind(')');
    if (end == std::string::npos) return 0;
    // After the command: the state, then the parent's id.
    return static_cast<pid_t>(std::atol(stat.c_str() + end + 4));
  }

  TempDir root_;
  int statusPort_, dataPort_;
  std::map<std::string, std::string> env_;
  std::vector<std::unique_ptr<Emulator>> emulators_;
};

// A job of the given size whose bytes are all different from their
// neighbours, so a lost or repeated chunk shows.
inline std::string JobBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return bytes;
}

}  // namespace vprint::test
