/*
 * Finds the processes that carry the daemon's program name and tells root's own daemon apart from
 * the others, using the process table and each process's open descriptors under /proc. A take-over
 * ends every other daemon, waits for them to go and leaves a note naming them. TakeOverNote hands
 * that note out once.
 */
#include "daemon/takeover.hpp"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "daemon/processes.hpp"

namespace vprint {

namespace {

// A process ended by a take-over gets this long after SIGTERM, then SIGKILL.
constexpr auto kEndGrace = std::chrono::milliseconds(1000);

std::string note;

// Compares the device and inode of each descriptor's target with the file's. A directory that
// cannot be read, for example one of a process that has ended or of another user's process, yields
// false and throws nothing, since the error is kept in error.
bool HoldsOpen(long pid, const struct stat& file) {
  std::error_code error;
  std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    struct stat target;
    if (stat(entry.path().c_str(), &target) == 0 && target.st_dev == file.st_dev && target.st_ino == file.st_ino)
      return true;
  }
  return false;
}

// A zombie counts as gone: it has ended and only waits for its parent to reap it.
bool Gone(long pid) {
  ProcessInfo info;
  return !ReadProcess(pid, info) || info.state == 'Z';
}

// Two rounds, each bounded by kEndGrace and polled every 10 ms: SIGTERM, then SIGKILL for whatever
// is left, so this returns after about two seconds at most.
void EndAll(const std::vector<long>& pids) {
  for (long pid : pids) kill(static_cast<pid_t>(pid), SIGTERM);
  auto end = std::chrono::steady_clock::now() + kEndGrace;
  auto allGone = [&] {
    for (long pid : pids)
      if (!Gone(pid)) return false;
    return true;
  };
  while (!allGone() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (long pid : pids)
    if (!Gone(pid)) kill(static_cast<pid_t>(pid), SIGKILL);
  end = std::chrono::steady_clock::now() + kEndGrace;
  while (!allGone() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

bool IsRootsDaemon(long pid) {
  return ProcessUser(pid) == 0 && RunsThisProgram(pid);
}

bool RootsDaemonServes() {
  bool found = false;
  ForEachNamedProcess(kDaemonProgramName, [&](const ProcessInfo& info) {
    // Only a session leader counts.
    if (info.session == info.pid && IsRootsDaemon(info.pid)) found = true;
  });
  return found;
}

bool RootsDaemonHoldsLock(const struct stat& lockFile) {
  bool found = false;
  ForEachNamedProcess(kDaemonProgramName, [&](const ProcessInfo& info) {
    if (!found && IsRootsDaemon(info.pid) && HoldsOpen(info.pid, lockFile)) found = true;
  });
  return found;
}

int EndOtherDaemons(const struct stat& lockFile) {
  std::vector<long> others;
  std::string who;
  ForEachNamedProcess(kDaemonProgramName, [&](const ProcessInfo& info) {
    if (IsRootsDaemon(info.pid)) return;
    // Other processes are ended only when they lead their session or hold the lock file open.
    if (info.session != info.pid && !HoldsOpen(info.pid, lockFile)) return;  // a sender, or a starter
    others.push_back(info.pid);
    who += " " + std::to_string(info.pid) + " (user " + std::to_string(static_cast<long>(ProcessUser(info.pid))) +
           (RunsThisProgram(info.pid) ? ", this program)" : ", another program)");
  });
  if (others.empty()) return 0;
  EndAll(others);
  note = "root's daemon took over and ended" + who;
  return static_cast<int>(others.size());
}

std::string TakeOverNote() {
  // The note is handed out once; a second call returns an empty text.
  return std::exchange(note, std::string());
}

}  // namespace vprint
