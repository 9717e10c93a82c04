/*
 * Turns the spool's history line and held marker for a job into JobOutcome values, leaving the
 * result empty or false when no matching record exists.
 */
#include "backend/joboutcome.hpp"

#include "spool/history.hpp"
#include "spool/hold.hpp"

namespace vprint {

std::optional<JobOutcome> FindJobOutcome(const std::string& printerDir, const std::string& job,
                                         time_t notBefore) {
  const std::optional<HistoryEntry> entry = FindHistory(printerDir, job, notBefore);
  if (!entry) return std::nullopt;
  return JobOutcome{entry->outcome, entry->reason, entry->replies, entry->attempts};
}

bool JobHeldBySuite(const std::string& printerDir, const std::string& job, JobOutcome* held) {
  HoldInfo info;
  // The marker is looked up under the control file's name, "C" plus the job name; held is written
  // only when a marker exists, with no printer replies.
  if (!IsHeld(printerDir, "C" + job, &info)) return false;
  *held = JobOutcome{kOutcomeHeld, info.reason, "", info.attempts};
  return true;
}

}  // namespace vprint
