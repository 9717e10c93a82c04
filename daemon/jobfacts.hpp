// What the daemon knows of each job it has taken, from the moment it is
// taken until it leaves the queue, and the history line written then.
// Keyed by printer directory: a printer has at most one job in progress.
#pragma once

#include <ctime>
#include <string>

#include "spool/spool.hpp"

namespace vprint {

struct JobFacts {
  std::string ctrlFile;        // control file name, "C<job>"
  std::string owner, title;    // from the control file
  time_t queued = 0;           // the control file was put in place
  long queuedNanos = -1;       // and the nanoseconds of that second; -1 unknown
  time_t firstAttempt = 0;     // the first sender started; 0 before
  unsigned long long bytes = 0;  // size of the data file when taken
  int reachedFailures = 0;     // failed attempts in a row that reached the printer
};

// Notes a job taken from printerDir (its control file words read).
void RememberJob(const std::string& printerDir, const std::string& ctrlFile, const ControlRecord& control);
// The facts of printerDir's job in progress, control file ctrlFile: those
// noted when it was taken, else read now from its files.
JobFacts& FactsOf(const std::string& printerDir, const std::string& ctrlFile);
// A sender starts for printerDir's job.
void NoteAttempt(const std::string& printerDir, const std::string& ctrlFile);
// The job left the queue after attempts sender runs: one history line with
// this outcome, reason and the printer's replies; the facts are forgotten. A job the daemon never
// took (no facts) gets a line from its control record when one is given.
void RecordJobEnd(const std::string& printerDir, const std::string& ctrlFile, const char* outcome, int attempts,
                  const std::string& reason, const std::string& replies,
                  const ControlRecord* control = nullptr);
// Forgets printerDir's job without a history line (it stays queued).
void ForgetJob(const std::string& printerDir);

// The job's title as the control file's optional fifth word carries it.
std::string TitleOf(const ControlRecord& control);

}  // namespace vprint
