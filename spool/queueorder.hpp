// The order in which a printer's jobs go out, shared by the daemon and the
// queue listing: oldest first by the moment the control file was put in
// place (its status-change time, which the front end's rename sets and which
// users cannot set back), then by name. The job counter in the names wraps
// at 10,000 and so says nothing about age.
#pragma once

#include <string>
#include <vector>

namespace vprint {

// The job names of a directory listing (" . .. a b ", GetDirFileList) with a
// control file "C<job>" in spoolDir, oldest first. A control file that is
// gone by the time it is looked at is left out.
std::vector<std::string> JobsInQueueOrder(const std::string& spoolDir, const char* listing);

}  // namespace vprint
