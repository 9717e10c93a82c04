// vprm: removes queued jobs from a printer's spool directory.
#pragma once

#include <string>

namespace vprint {

// Exit statuses: 0 when every job asked for was removed (with "-": when no
// removal failed), 1 when the command line, the user or the queue is wrong or a job
// could not be removed (not queued, not the user's, refused by the system).
inline constexpr int kVprmOk = 0;
inline constexpr int kVprmFailed = 1;

// Whether vprm takes a job: the removal rule (spool/jobrights.hpp), and with
// a user named after "-" (onlyOwner not empty) only that user's jobs.
bool VprmTakesJob(bool isRoot, const std::string& user, const std::string& owner,
                  const std::string& onlyOwner);

// Removes the job's control file and, when the start-time listing held it
// (dataListed), its data file, with unlink; prints "removed <job>" when
// either removal succeeded. Returns the number of files removed (errno tells
// why the control file stayed when it did).
int DeletePrintJob(const char* directory, const char* job, bool dataListed);

// The whole program: vprm printer_name [-] [job_name ...] [username].
// Returns the exit status.
int VprmMain(int argc, char** argv);

}  // namespace vprint
