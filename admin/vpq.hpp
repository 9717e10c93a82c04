// vpq: shows a printer's queue: its status and the queued jobs.
#pragma once

#include <string>

namespace vprint {

// Prints one view of the queue in spoolDir: the heading with the queue name
// and directory, the status file's text, then a table of Owner, Job and Size
// (data file bytes) in the order the daemon takes the jobs, or "no entries";
// when jobs wait for a printer that does not answer, a line with its address.
// Returns the number of jobs shown.
int ShowQueue(const char* queue, const std::string& spoolDir);

// The whole program: vpq [printer_name [repeat_interval_in_seconds]]. With an
// interval the view is repeated every that many seconds until the queue is
// empty; without a printer every queue of the printer list is shown once. Returns the exit status (0);
// handled failures end the process with 0.
int VpqMain(int argc, char** argv);

}  // namespace vprint
