// vprm: removes queued jobs from a printer's spool directory.
#pragma once

#include <string>

namespace vprint {

// Who may remove a job. Root removes any job, every other user only jobs
// whose control file names that user as owner (exact text). With a user
// named after "-" only that user's jobs are taken (onlyOwner empty: any).
bool MayRemoveJob(bool isRoot, const std::string& user, const std::string& owner,
                  const std::string& onlyOwner);

// Removes the job's control file and, when the start-time listing held it
// (dataListed), its data file, with unlink; prints "removed <job>" when
// either removal succeeded.
void DeletePrintJob(const char* directory, const char* job, bool dataListed);

// The whole program: vprm printer_name [-] [job_name ...] [username].
// Returns the exit status (0); handled failures end the process with 0.
int VprmMain(int argc, char** argv);

}  // namespace vprint
