// One pass of the daemon over the spool tree, and the reaping of ended
// sender children.
//
// Trusts: nothing in the printer directories, which every user may write.
// Only names listed in a directory are acted on, a job is taken only from a
// control file whose data file word is a plain name of the same directory,
// and every removal is a quoted rm of "<directory>/<listed name>".
#pragma once

namespace vprint {

// The product directories of the spool root that the daemon serves.
inline constexpr char Products[] = ",vpxx,M610,M635,M650,L210,L205,R70,Q40,";

// Walks every printer directory of the served products once and starts a
// sender for the first job of each printer that has no task yet. On the
// first pass after start-up every printer's status becomes "idle" and its
// directory is cleaned of files that are not half of a job.
void ScanSpoolTree(bool firstPass);

// Removes, from one printer directory, every entry that is neither a
// control file nor a data file with its partner present. Entries beginning
// with a dot are never touched. listing is the directory's list
// (" . .. a b ").
void CleanUpPrinterDir(const char* printerDir, const char* listing);

// Reaps ended sender children: a child that ended with status 1 while both
// files of its job exist is replaced by a new one; every other ended task is
// released, and its job's files are removed unless the child finished its
// job (status 0) and removed them itself.
void ProcessCompletedOrDeadTasks();

}  // namespace vprint
