#include "daemon/wakeup.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/uniquefd.hpp"
#include "daemon/control.hpp"

namespace vprint {

namespace {

// Control files appear by a rename (the front end) or are written in place;
// directories appear by mkdir. Status rewrites and data files are not news.
// Names that go away are noted too, so each printer's queue in memory
// follows its directory.
inline constexpr uint32_t kWatchMask =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR;
inline constexpr size_t kEventBufferSize = 64 * 1024;

UniqueFd watchFd;                                 // the directory watch, or none
UniqueFd childEndFd;                              // SIGCHLD as a descriptor, or none
std::unordered_set<std::string> watchedPaths;     // directories watched now
std::unordered_map<int, std::string> watchPaths;  // watch descriptor -> its directory
// Control file names that changed, per directory, since the daemon last
// took them; bounded by what a directory can hold at once, and given up
// (the directories are listed again) when the kernel lost events.
std::unordered_map<std::string, std::unordered_set<std::string>> changedNames;
bool eventsLost = false;
constexpr size_t kMostChangedNames = 100000;
// The shortest time between two wake-ups by directory events, and the last.
constexpr std::chrono::milliseconds kNewsSpacing{250};
std::chrono::steady_clock::time_point lastNewsWake;

void NoteChange(const inotify_event& event) {
  auto found = watchPaths.find(event.wd);
  if (found == watchPaths.end()) return;
  auto& names = changedNames[found->second];
  if (names.size() >= kMostChangedNames) {
    eventsLost = true;
    return;
  }
  names.insert(event.name);
}

bool IsNews(const inotify_event& event) {
  if (event.mask & IN_Q_OVERFLOW) {
    eventsLost = true;
    return true;
  }
  if (event.mask & IN_IGNORED) {
    auto found = watchPaths.find(event.wd);
    if (found != watchPaths.end()) {
      watchedPaths.erase(found->second);
      watchPaths.erase(found);
    }
    return false;
  }
  if (event.len == 0) return false;
  // A directory named like a control file is noted too, so the pass names it as
  // an entry it cannot take.
  if (event.name[0] == 'C') NoteChange(event);
  if (event.mask & IN_ISDIR) return (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && event.name[0] != '.';
  // A released job: its hold marker went.
  if (std::strncmp(event.name, ".held.", 6) == 0) return (event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
  return event.name[0] == 'C' && (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0;
}

// Reads every pending directory event; true when one of them is news.
bool DrainWatch() {
  alignas(inotify_event) static char buffer[kEventBufferSize];
  bool news = false;
  for (;;) {
    ssize_t got = read(watchFd.get(), buffer, sizeof buffer);
    if (got <= 0) return news;
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      news = IsNews(*event) || news;
      at += sizeof(inotify_event) + event->len;
    }
  }
}

void DrainChildEnds() {
  signalfd_siginfo info;
  while (read(childEndFd.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
  }
}

}  // namespace

bool IsWatched(const std::string& path) {
  return watchFd.valid() && watchedPaths.count(path) != 0;
}

void CollectDirEvents() {
  if (watchFd.valid()) DrainWatch();
}

std::vector<std::string> TakeChangedNames(const std::string& path) {
  std::vector<std::string> names;
  auto found = changedNames.find(path);
  if (found == changedNames.end()) return names;
  names.assign(found->second.begin(), found->second.end());
  changedNames.erase(found);
  return names;
}

bool TakeEventsLost() {
  bool lost = eventsLost;
  eventsLost = false;
  if (lost) changedNames.clear();
  return lost;
}

bool StartWakeUps() {
  sigset_t childEnd;
  sigemptyset(&childEnd);
  sigaddset(&childEnd, SIGCHLD);
  if (sigprocmask(SIG_BLOCK, &childEnd, nullptr) == 0)
    childEndFd.Reset(signalfd(-1, &childEnd, SFD_NONBLOCK | SFD_CLOEXEC));
  watchFd.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  return watchFd.valid() || childEndFd.valid();
}

void WatchSpoolDirectory(const std::string& path) {
  if (!watchFd.valid() || watchedPaths.count(path)) return;
  int wd = inotify_add_watch(watchFd.get(), path.c_str(), kWatchMask);
  if (wd < 0) return;  // a limit reached: the timed pass still finds its jobs
  watchedPaths.insert(path);
  watchPaths[wd] = path;
}

bool WaitForWork(long millis) {
  using Clock = std::chrono::steady_clock;
  auto now = Clock::now();
  auto end = now + std::chrono::milliseconds(millis);
  bool news = false;  // a directory event that has not woken the daemon yet
  for (;;) {
    now = Clock::now();
    auto until = end;
    if (news) {
      // Directory events wake the daemon at most every kNewsSpacing: a flood
      // of them (a user renaming files in a loop) costs a few passes a
      // second, and a lone new job is still taken at once.
      if (now >= lastNewsWake + kNewsSpacing) {
        lastNewsWake = now;
        return true;
      }
      until = std::min(end, lastNewsWake + kNewsSpacing);
    }
    long left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    if (left <= 0 && now >= end) return news;
    std::vector<pollfd> fds = {{watchFd.get(), POLLIN, 0}, {childEndFd.get(), POLLIN, 0}};
    AddControlPollFds(fds);
    if (poll(fds.data(), fds.size(), static_cast<int>(std::max(0L, left))) <= 0) continue;
    bool childEnded = fds[1].revents & POLLIN;
    if (childEnded) DrainChildEnds();
    news = ((fds[0].revents & POLLIN) && DrainWatch()) || news;
    // A job removed or released over the control socket is news at once.
    if (ServeControlRequests()) childEnded = true;
    if (childEnded) {
      // A sender ended, so its printer is free: the next directory event
      // (typically that printer's next job being queued) wakes the daemon
      // at once. A flood still costs at most one extra pass per ended
      // sender.
      lastNewsWake = Clock::time_point{};
      return true;
    }
  }
}

void RestoreSignalsInChild() {
  CloseControlSocket();
  watchFd.Reset();
  childEndFd.Reset();
  watchedPaths.clear();
  watchPaths.clear();
  changedNames.clear();
  sigset_t childEnd;
  sigemptyset(&childEnd);
  sigaddset(&childEnd, SIGCHLD);
  sigprocmask(SIG_UNBLOCK, &childEnd, nullptr);
}

}  // namespace vprint
