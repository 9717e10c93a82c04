// Where a job that this program queued stands in the suite's queue, read
// from the spool directory the way vpq reads it: the job's control file,
// the hold marker beside it, the printer's status file (believed only as
// the daemon's own file, as every reader of it does) and, once the job has
// left the queue, its line in the queue's history. Everything here is
// read, never written; the files are the daemon's and are taken as text.
#pragma once

#include <ctime>
#include <string>

namespace vprint {

enum class SuiteJobState {
  Queued,      // waiting for the daemon
  Sending,     // a sender is delivering it; message holds its progress
  Held,        // held after failed attempts; message holds the reason
  Delivered,   // left the queue delivered; message holds the printer's replies
  Failed,      // left the queue otherwise (removed, invalid, ...); message says why
  Unrecorded,  // left the queue and its history line is not (yet) there
};

struct SuiteJobView {
  SuiteJobState state = SuiteJobState::Queued;
  std::string message;
};

// The state of job jobName ("<n>.<base>") in spoolDir, queued at or after
// queuedAt. A job gone from the queue has its outcome from the queue's
// history (written by the daemon as it takes the job out, so a reader may
// see the control file gone a moment before the line is there).
SuiteJobView LookAtSuiteJob(const std::string& spoolDir, const std::string& jobName, time_t queuedAt);
// The same with queuedAt to the nanosecond (CLOCK_REALTIME_COARSE, taken
// before the job was queued): a job of the same name that left the queue
// earlier in that second is not taken for this one.
SuiteJobView LookAtSuiteJob(const std::string& spoolDir, const std::string& jobName,
                            const timespec& queuedAt);

// Text of a status or history field made fit for an IPP message: control
// bytes become blanks, runs of blanks one blank, at most 255 bytes.
std::string MessageText(const std::string& text);

}  // namespace vprint
