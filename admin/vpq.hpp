// vpq: shows a printer's queue: its status and the queued jobs.
#pragma once

#include <string>

namespace vprint {

// Prints one view of the queue in spoolDir: the heading with the queue name
// and directory, the status file's text, then a table of Owner, Job and Size
// (data file bytes) in the order the daemon takes the jobs, or "no entries",
// with a line under a job that is being sent or that waits for its
// destination to come back into the printer list;
// when jobs wait for a printer that does not answer, a line with its address.
// Returns the number of jobs shown.
int ShowQueue(const char* queue, const std::string& spoolDir);

// Exit statuses: 1 for a wrong command line or an unknown queue.
inline constexpr int kVpqOk = 0;
inline constexpr int kVpqFailed = 1;

// The whole program: vpq [printer_name [repeat_interval_in_seconds]]. With an
// interval the view is repeated every that many seconds until the queue is
// empty; without a printer every queue of the printer list is shown once;
// "--help" prints the usage on standard output. Returns the exit status.
int VpqMain(int argc, char** argv);

}  // namespace vprint
