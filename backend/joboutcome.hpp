// What became of a job that a print service handed to the suite, in the
// terms the backend and the lpd filter report: the daemon's history line of
// the job once it has left its queue, or the held marker while the daemon
// holds it. Both are read through the spool's own readers, which believe
// only files of the daemon's making.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace vprint {

struct JobOutcome {
  std::string outcome;  // delivered, held, removed or invalid
  std::string reason;   // the last failure, or "removed by USER"
  std::string replies;  // what the printer answered
  long attempts = 0;
};

// The newest history line of job (a job name "<n>.<base>") in printerDir
// that was queued at notBefore or later; none when there is no such line.
std::optional<JobOutcome> FindJobOutcome(const std::string& printerDir, const std::string& job,
                                         time_t notBefore);

// True when the daemon holds the job; attempts and reason from its marker.
bool JobHeldBySuite(const std::string& printerDir, const std::string& job, JobOutcome* held);

}  // namespace vprint
