// What became of a job that the backend handed to the suite: the daemon's
// record of each job that left a queue (the printer directory's history
// file, newest copy and one rotated copy) and the marker of a job that the
// daemon holds after failed attempts.
//
// Speaks the history's line format: one line per job, fields separated by
// one TAB (queued, first attempt, finished, owner, job, title, bytes,
// attempts, outcome, reason, replies), text fields escaped as "\\", "\t",
// "\n" and "\xHH". Trusts: the daemon writes both files, but the directory
// is writable by every user, so they are read as spool files (no link
// followed, regular files with one link only) and only the job's own line
// counts.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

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

// Parses one history line; none when it has too few fields. job is the
// fifth field, outcome.* the rest; queued the first.
std::optional<JobOutcome> ParseHistoryLine(std::string_view line, std::string* job, time_t* queued);

// True when the daemon holds the job (its control file "C<job>" has a held
// marker); attempts and reason from the marker.
bool JobHeldBySuite(const std::string& printerDir, const std::string& job, JobOutcome* held);

}  // namespace vprint
