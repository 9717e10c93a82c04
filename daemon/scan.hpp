// One pass of the daemon over the spool tree, and the reaping of ended
// sender children.
//
// Trusts: nothing in the printer directories, which every user may write.
// Only names listed in a directory are acted on, a job is taken only from a
// control file whose data file word is a plain name of the same directory,
// and every removal is an unlink of "<directory>/<listed name>", never a
// command.
#pragma once

namespace vprint {

// The product directories of the spool root that the daemon serves.
inline constexpr char Products[] = ",vpxx,M610,M635,M650,L210,L205,R70,Q40,";

// Walks every printer directory of the served products once and starts a
// sender for the oldest job of each printer that has no task yet (and
// watches every directory it walks, so a new job wakes the daemon). A job
// whose connection word names no known delivery is reported and set aside. On the
// first pass after start-up every printer's status becomes "idle" and its
// directory is cleaned of files that are not half of a job.
void ScanSpoolTree(bool firstPass);

// Removes, from one printer directory, every entry that is neither a
// control file nor a data file with its partner present. Entries beginning
// with a dot are never touched. listing is the directory's list
// (" . .. a b ").
void CleanUpPrinterDir(const char* printerDir, const char* listing);

// Looks at every task once, never waiting: a task whose sender has ended is
// released when its job's control file is gone (delivered, or removed by its
// owner); otherwise the job stays, the status file shows the reason with
// "will try again", and the task waits a pause that grows from 30 seconds
// to 10 minutes. A waiting task whose pause is over gets a new sender. A
// stopped sender is still at work.
void ProcessCompletedOrDeadTasks();

// Milliseconds until the soonest waiting task may be tried again; -1 when no
// task waits.
long MillisUntilNextRetry();

}  // namespace vprint
