// One pass of the daemon over the spool tree, and the reaping of ended
// sender children.
//
// Trusts: nothing in the printer directories, which every user may write.
// Only names listed in a directory are acted on, a job is taken only from a
// control file whose data file word is a plain name of the same directory,
// and every removal is an unlink of "<directory>/<listed name>", never a
// command.
#pragma once

#include <cstddef>

namespace vprint {

// The product directories of the spool root that the daemon serves.
inline constexpr char Products[] = ",vpxx,M610,M635,M650,L210,L205,R70,Q40,";

// Walks every printer directory of the served products once and starts a
// sender for the oldest job of each printer that has no task yet (and
// watches every directory it walks, so a new job wakes the daemon). A job
// whose connection word names no known delivery is reported and set aside;
// held jobs are passed over; a job whose destination the printer list does
// not name is neither sent nor removed, only reported once. On the
// first pass after start-up every printer's status becomes "idle" and its
// directory is cleaned of files that are not half of a job; on every pass,
// left-overs that have stayed unchanged long enough go (daemon/leftovers.hpp).
void ScanSpoolTree(bool firstPass);

// Removes, from one printer directory, every entry that is neither a
// control file nor a data file with its partner present (a directory with
// what it holds), and names each removal once in the log. Entries beginning
// with a dot are never touched. listing is the directory's list
// (" . .. a b ").
void CleanUpPrinterDir(const char* printerDir, const char* listing);

// Looks at every task once, never waiting: a task whose sender has ended is
// released at once when its job's control file is gone (delivered, or
// removed by its owner), so the printer's next job can start; the status
// keeps the sender's last text and becomes "idle" a few seconds later only
// when nothing is sent meanwhile. A delivered job adds a line to the
// printer's history. Otherwise the job stays, the status file shows the
// reason with "will try again", and the task waits a pause that grows from
// 30 seconds to 10 minutes; a job that failed the printer's set number of
// times in a row after reaching the printer is held instead, and the
// printer's next job goes on. A waiting task whose pause is over gets a new
// sender. A stopped sender is still at work.
void ProcessCompletedOrDeadTasks();

// How many skipped spool entries the daemon remembers having reported (each
// is named at most once an hour while it stays; the number is bounded, and an
// entry whose file is gone is forgotten when room is needed).
size_t RememberedSkippedEntries();

// Milliseconds until the soonest waiting task may be tried again or a
// printer's "idle" is due; -1 when nothing is due.
long MillisUntilNextRetry();

}  // namespace vprint
