/*
 * Keeps a map from printer directory to the steady-clock millisecond at which its "idle" status is
 * due. ShowIdleLater sets that time and CancelIdle drops it. ShowDueIdle writes the status for
 * entries whose time has passed. MillisUntilIdleDue tells the caller how long it may wait.
 */
#include "daemon/idletimer.hpp"

#include <algorithm>
#include <cstdint>
#include <map>

#include "common/seams.hpp"
#include "daemon/jobtable.hpp"
#include "daemon/status.hpp"
#include "spool/statustext.hpp"
#include "spool/spool.hpp"

namespace vprint {

namespace {

// How long "done" stays before "idle" when nothing else is queued.
inline constexpr double kDoneShownSeconds = 5;

std::map<std::string, int64_t> gIdleDue;  // printer directory -> when "idle" is due (NowMillis)

}  // namespace

void ShowIdleLater(const std::string& printerDir) {
  // Assignment replaces any earlier due time, so a second job ending restarts the wait.
  gIdleDue[printerDir] = NowMillis() + ScaledMillis(kDoneShownSeconds);
}

void CancelIdle(const std::string& printerDir) {
  gIdleDue.erase(printerDir);
}

void ShowDueIdle(bool (*busy)(const std::string& printerDir)) {
  int64_t now = NowMillis();
  for (auto at = gIdleDue.begin(); at != gIdleDue.end();) {
    if (at->second > now) {
      ++at;
      continue;
    }
    if (!busy(at->first)) {
      std::string statusPath = StatusFilePath(at->first);
      WriteStatusText(statusPath.c_str(), kStatusIdleAfterJob, sizeof kStatusIdleAfterJob - 1);
    }
    // The entry goes even when busy kept "idle" from being written, so it never fires later.
    at = gIdleDue.erase(at);
  }
}

long MillisUntilIdleDue() {
  if (gIdleDue.empty()) return -1;
  int64_t soonest = gIdleDue.begin()->second;
  for (const auto& [dir, due] : gIdleDue) soonest = std::min(soonest, due);
  // The map is ordered by directory, not by time, hence the full scan; a due time already past
  // gives 0.
  return static_cast<long>(std::max<int64_t>(0, soonest - NowMillis()));
}

}  // namespace vprint
