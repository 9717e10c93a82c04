/*
 * Watches senders left running by a daemon that is gone and ends the ones that stop making
 * progress. WatchOrphanSenders adds each newly seen orphan to the file-wide orphans list, with its
 * status file path, that file's modification time and the current time as its last progress.
 * EndStalledOrphans compares the time stamp again: it renews the progress time when the stamp
 * moved, and kills with SIGKILL the orphans unchanged for the stall limit. MillisUntilOrphanLook
 * turns the earliest of those deadlines into a wait.
 */
#include "daemon/orphans.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/seams.hpp"
#include "daemon/instance.hpp"
#include "daemon/jobtable.hpp"
#include "daemon/processes.hpp"
#include "daemon/sender.hpp"

namespace vprint {

namespace {

struct Orphan {
  long pid = 0;
  std::string statusPath;  // the status file the sender writes, "" when not seen
  timespec shown{};        // its time stamp when last looked at
  int64_t progressMs = 0;  // when the sender was last seen making progress
};

std::vector<Orphan> orphans;

// The status file a sender holds open (its printer directory's .status).
std::string StatusFileOf(long pid) {
  std::error_code error;
  std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  // The first descriptor whose link target is named .status wins; when the fd directory cannot be
  // read, the loop sees no entries and "" results.
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.filename() == ".status") return target.string();
  }
  return {};
}

timespec ShownAt(const std::string& path) {
  struct stat info;
  // With no status file, every look yields the zero timespec, so Same always holds and the orphan
  // is ended once the stall limit has passed since it was noted.
  if (path.empty() || stat(path.c_str(), &info) != 0) return {};
  return info.st_mtim;
}

bool Same(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool StillAnOrphan(const Orphan& orphan) {
  ProcessInfo info;
  return ReadProcess(orphan.pid, info) && info.state != 'Z' && info.name == kDaemonProgramName &&
         IsOrphanSender(info);
}

long StallMillis() {
  // The +1 makes a stall need strictly more than the scaled limit, because EndStalledOrphans ends
  // on a difference of StallMillis() or more.
  return ScaledMillis(kStallSeconds) + 1;
}

}  // namespace

void WatchOrphanSenders() {
  ForEachNamedProcess(kDaemonProgramName, [](const ProcessInfo& info) {
    if (!IsOrphanSender(info)) return;
    auto known = std::find_if(orphans.begin(), orphans.end(), [&](const Orphan& o) { return o.pid == info.pid; });
    // A pid already on the list is skipped, so each orphan is noted and logged once.
    if (known != orphans.end()) return;
    Orphan orphan;
    orphan.pid = info.pid;
    orphan.statusPath = StatusFileOf(info.pid);
    orphan.shown = ShownAt(orphan.statusPath);
    orphan.progressMs = NowMillis();
    orphans.push_back(orphan);
    DaemonLog("sender %ld, left behind by a daemon that is gone, may finish its job (%s)", info.pid,
              orphan.statusPath.empty() ? "no status file seen" : orphan.statusPath.c_str());
  });
}

void EndStalledOrphans() {
  int64_t now = NowMillis();
  std::erase_if(orphans, [&](Orphan& orphan) {
    if (!StillAnOrphan(orphan)) return true;
    timespec shown = ShownAt(orphan.statusPath);
    // Any change of the time stamp, even backwards, counts as progress.
    if (!Same(shown, orphan.shown)) {
      orphan.shown = shown;
      orphan.progressMs = now;
      return false;
    }
    if (now - orphan.progressMs < StallMillis()) return false;
    DaemonLog("ending sender %ld left behind by a daemon that is gone: no progress for %g seconds; its job stays",
              orphan.pid, static_cast<double>(StallMillis()) / 1000);
    kill(static_cast<pid_t>(orphan.pid), SIGKILL);
    return true;
  });
}

long MillisUntilOrphanLook() {
  if (orphans.empty()) return -1;
  int64_t now = NowMillis();
  int64_t soonest = INT64_MAX;
  // Example: progress at 1000, StallMillis 120001 and now 50000 give 71001 ms; an overdue orphan
  // clamps to 0.
  for (const Orphan& orphan : orphans) soonest = std::min(soonest, orphan.progressMs + StallMillis() - now);
  return static_cast<long>(std::clamp<int64_t>(soonest, 0, StallMillis()));
}

}  // namespace vprint
