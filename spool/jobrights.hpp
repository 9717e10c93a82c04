// Who may remove a queued job: the rule that vprm applies to the files it
// removes itself and that the daemon applies to removal requests over its
// control socket.
#pragma once

#include <string_view>

namespace vprint {

// Root may remove every job. Every other user may remove only the jobs whose
// control file names that user as owner: the owner word compared as exact
// text with the user's name, so a job without an owner word is root's alone
// and no name is matched by a prefix, a different case or an empty name.
bool MayRemoveJob(bool isRoot, std::string_view user, std::string_view owner);

}  // namespace vprint
