/*
 * Runs the emulator. Start creates DIR, opens the event log and binds the UDP responder and the
 * TCP job server. Only after that does it publish DIR/ports and DIR/ready, so a test that sees
 * ready can already read the ports. Run then repeats Tick, which builds one poll set from the
 * status socket and the job connections, waits at most kTickMs, and hands the results back in the
 * same order. The loop ends on SIGTERM, on SIGINT or when the lifetime runs out; then the
 * connections are closed, "end" is logged and ready is removed.
 */
#include "tools/printer_emulator.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "common/seams.hpp"
#include "tools/emulator_jobs.hpp"
#include "tools/emulator_log.hpp"
#include "tools/emulator_status.hpp"

namespace vprint::emulator {

namespace {

// Upper bound of one wait, so pauses, quiet periods and the lifetime are
// noticed on time.
constexpr int kTickMs = 10;

volatile sig_atomic_t stopRequested = 0;

void RequestStop(int) {
  stopRequested = 1;
}

void InstallSignals() {
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // With SIGPIPE ignored, a write to a client that has gone away fails with an error instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);
}

// Writes the file whole under a temporary name first, so a reader never
// sees it half written.
bool PublishFile(const std::string& path, const std::string& content) {
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << content;
    if (!out.flush()) return false;
  }
  // rename replaces path in a single step, so a reader sees either no file or the complete new
  // one.
  return rename(temporary.c_str(), path.c_str()) == 0;
}

int Fail(const std::string& reason) {
  fprintf(stderr, "printer_emulator: %s\n", reason.c_str());
  return 1;
}

std::chrono::milliseconds Millis(double seconds) {
  // Truncates to whole milliseconds, so 1.2345 seconds gives 1234 ms.
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

class Emulator {
 public:
  explicit Emulator(const EmulatorOptions& options)
      : options_(options), status_(options, log_), jobs_(options, log_) {}
  int Run();

 private:
  bool Start(std::string& error);
  void Tick(TimePoint now);

  const EmulatorOptions& options_;
  EventLog log_;
  StatusResponder status_;
  JobServer jobs_;
  TimePoint listenAt_;
};

bool Emulator::Start(std::string& error) {
  if (mkdir(options_.dir.c_str(), 0755) != 0 && errno != EEXIST) {
    error = "cannot create " + options_.dir;
    return false;
  }
  // Any ready file left from an earlier run is removed first, so a waiting test cannot take it for
  // this run's.
  unlink((options_.dir + "/ready").c_str());
  if (!log_.Open(options_.dir + "/events.log")) {
    error = "cannot write " + options_.dir + "/events.log";
    return false;
  }
  if (!status_.Open(error) || !jobs_.Open(error)) return false;
  listenAt_ = Clock::now() + Millis(options_.refuseSeconds);
  // During a refuse period the port is bound but not listening, so connections are refused until
  // Tick calls Listen at listenAt_.
  if (options_.refuseSeconds <= 0 && !jobs_.Listen(error)) return false;
  std::string ports =
      "status " + std::to_string(status_.port()) + "\ndata " + std::to_string(jobs_.port()) + "\n";
  log_.Write("ready");
  if (!PublishFile(options_.dir + "/ports", ports) ||
      !PublishFile(options_.dir + "/ready", std::to_string(getpid()) + "\n")) {
    error = "cannot write the ready file in " + options_.dir;
    return false;
  }
  return true;
}

void Emulator::Tick(TimePoint now) {
  if (!jobs_.listening() && now >= listenAt_) {
    std::string error;
    if (jobs_.Listen(error)) log_.Write("listen");
  }
  std::vector<pollfd> fds{{status_.fd(), POLLIN, 0}};
  jobs_.AddPollFds(fds, now);
  poll(fds.data(), fds.size(), kTickMs);
  now = Clock::now();
  // Index 0 is the status socket and the job server's entries follow it, which is why OnPoll gets
  // 1 as first.
  if (fds[0].revents & POLLIN) status_.OnReadable();
  jobs_.OnPoll(fds, 1, now);
}

int Emulator::Run() {
  std::string error;
  if (!Start(error)) return Fail(error);
  InstallSignals();
  TimePoint end = Clock::now() + Millis(options_.lifetimeSeconds);
  for (TimePoint now = Clock::now(); !stopRequested && now < end; now = Clock::now()) Tick(now);
  jobs_.CloseAll();
  log_.Write("end");
  unlink((options_.dir + "/ready").c_str());
  return 0;
}

}  // namespace

int RunEmulator(const EmulatorOptions& options) {
  return Emulator(options).Run();
}

int EmulatorMain(int argc, char** argv) {
  EmulatorOptions options;
  std::string error;
  if (!ParseEmulatorArgs(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    fprintf(stderr, "printer_emulator: %s\n%s", error.c_str(), kEmulatorUsage);
    return 2;
  }
  if (options.statusPort == kPortFromEnvironment) options.statusPort = StatusPort();
  if (options.dataPort == kPortFromEnvironment) options.dataPort = DataPort();
  return RunEmulator(options);
}

}  // namespace vprint::emulator
