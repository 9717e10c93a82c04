// Staying with a job after it is queued, for the print services that hand
// jobs to the suite (the CUPS backend, the lpd filter): the service shows
// the job as printing until the suite has delivered it, gets the suite's
// status text as progress, learns the outcome from the queue's history, and
// cancels the suite's job when the service cancels its own.
//
// The caller runs as the user that owns the job's files (the service's
// user queued them), so a cancelled job is removed by unlinking its control
// file and then its data file; a sender that is sending it notices the
// removal and stops.
//
// Trusts: the status file, the history and the held marker are read as
// spool files; their text is made visible before it is passed on.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace vprint {

struct FollowedJob {
  std::string queue;     // the suite's queue
  std::string spoolDir;  // its printer spool directory
  std::string jobName;   // "<n>.<base>"
  time_t queuedAt = 0;   // a moment before the job was queued
};

enum class JobEnd {
  kDelivered,   // the printer has the job
  kHeld,        // the suite holds it after failed attempts; it stays in the suite's spool
  kRemoved,     // removed from the suite's queue by someone else (reason names who)
  kInvalid,     // the suite refused the job
  kCancelled,   // the print service cancelled it; this process removed it
  kNoDaemon,    // no daemon served within the wait; the job is still queued
  kUnrecorded,  // the job left the queue and no outcome was recorded for it
};

struct FollowResult {
  JobEnd end = JobEnd::kUnrecorded;
  std::string reason;  // the suite's reason or the printer's replies, visible text
  long attempts = 0;
};

// Makes SIGTERM and SIGINT (the print services' cancel) end FollowJob with
// kCancelled instead of ending the process; signals that arrive before
// FollowJob runs are kept.
void WatchForCancel();
bool CancelRequested();

// Seconds FollowJob waits for a daemon to serve before it gives up with
// kNoDaemon, and for the history line once the job has left the queue
// (both scaled with the suite's time scale, at least two seconds).
inline constexpr double kDaemonWaitSeconds = 60;
inline constexpr double kOutcomeWaitSeconds = 20;

// Watches the job until it leaves the suite's queue, is held, is cancelled
// or no daemon serves; progress gets one line of text for every change of
// what the suite says about the job.
FollowResult FollowJob(const FollowedJob& job, const std::function<void(const std::string&)>& progress);

// Removes the job's control file, then its data file; true when the control
// file was there to remove.
bool RemoveFollowedJob(const FollowedJob& job);

}  // namespace vprint
