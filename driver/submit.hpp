// Queuing a job: naming it in the printer's spool directory, opening its
// data file for the job stream, and writing its control file last so the
// daemon never sees a job whose data is incomplete.
//
// This is the only code that opens, redirects, empties, closes or removes
// the job stream pPrintOut and its file; the feature menus and the menu
// path ask for those steps here.
#pragma once

#include <string>

namespace vprint {

// Names a new job for the request's first document in the current
// printer's spool directory and sets pDFile and pCFile. The names are
// claimed exclusively, so two front ends never share a job. A spool
// directory that refuses the file ends the run like a data file that cannot
// be opened.
void NameNewJob();

// Sets pPrintFile to pDFile and opens it for appending as pPrintOut (a
// filter-mode request adds one document per run to the same file). A file
// that cannot be opened is reported and ends the process, exit status 0.
void OpenJobStream();

// Closes pPrintOut; a job stream that cannot be completed (a failed write
// or close) is reported like a file that cannot be written and ends the
// process, exit status 0.
void CloseJobStream();

// The job goes to the file the user named instead of the spool: the file is
// opened (without emptying it) before the job stream is given up, so a name
// that cannot be opened, or that is one of the request's documents (by the
// open file's device and inode), is reported with the output file's name,
// marks the job cancelled (its spool data file is removed as a cancelled
// job's) and returns false.
bool RedirectJobStream(const char* name);

// Empties the job stream (printer-ready data goes without what was written
// before the menus, such as a banner page).
void EmptyJobStream();

// Closes the job stream and removes its file: the request was cancelled or
// cannot be completed.
void RemoveJobStream();

// A job printed to a file of the user's leaves nothing in the spool: its
// data file there goes.
void RemoveSpoolDataFile();

// Writes the control file (printer, connection type, data file, owner) and
// starts the daemon in the background. The data file keeps the mode it was
// created with (kDataFileMode, 0600: only its owner and the daemon read the
// document) and the control file gets kControlFileMode (0644), both set on
// their descriptors (spool/spool.hpp). Ending signals wait while the
// control file is written. A control file that cannot be written is
// reported and ends the process, exit status 0. Returns 1.
int GenCDFiles(const char* controlFile);

// What a failed write of the job stream names: the spool directory when the
// stream is the spool data file (a full spool is the site's, and the data
// file's name is made from the user's document), else the file the user
// chose to print to.
std::string JobStreamTarget();
// True once this run has queued its job (the control file is written); a
// caller that runs the front end in its own process (the print-service
// backend) reads it when the process ends. QueuedJobName is that job's name
// ("<n>.<base>"), "" before.
bool JobQueued();
std::string QueuedJobName();

// Until the job is queued, a run that ends early (a document that cannot be
// read or written, a failed set-up, or SIGINT, SIGTERM or SIGHUP, at a menu
// prompt for example) removes the files of this run's job, so nothing
// half-written is left in the spool. Armed by NameNewJob and OpenJobStream.
void KeepJobFiles();  // the run has finished its part: leave the files in place

}  // namespace vprint
