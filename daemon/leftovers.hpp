// Left-overs in the printer directories while the daemon runs: entries that
// belong to no job and never will. Every user may make names in a printer
// directory, and a front end that was killed leaves its half-written files
// behind; the start-up clean-up alone would let them pile up for as long as
// the daemon runs.
//
// Trusts: nothing in the printer directories. An entry counts as left over
// only once it has not changed (its inode change time, which no user can set
// back) for kLeftoverAgeSeconds, so a file that a front end or the daemon is
// making is never taken; a data file whose writer or sender holds its lock
// stays whatever its age. Removal works on descriptors of the directory
// itself and never follows a symbolic link, so a link or a directory planted
// under a job's name leads nowhere outside the directory.
#pragma once

#include <sys/stat.h>

#include <string>
#include <unordered_set>

namespace vprint {

// How long an entry must stay unchanged before it counts as left over, and
// how often a printer directory is looked over for them (both scaled by the
// time scale of the test seams).
inline constexpr double kLeftoverAgeSeconds = 600;
inline constexpr double kLeftoverLookSeconds = 60;

// Why the entry name of a printer directory is left over, or nullptr when it
// belongs to a job, to the daemon or to the administrator. info is the
// entry's own status (links not followed); names holds every entry of the
// directory. The age is not looked at here.
const char* LeftoverReason(const std::string& name, const struct stat& info,
                           const std::unordered_set<std::string>& names);

// Removes from printerDir every left-over entry that has been unchanged for
// kLeftoverAgeSeconds (a directory with what it holds), and logs each
// removal once with the entry's owner. Does nothing when printerDir was
// looked over less than kLeftoverLookSeconds ago.
void RemoveLeftoversWhenDue(const std::string& printerDir);

// Removes the entry name of printerDir, which the start-up clean-up found to
// belong to no job, whatever its kind (a data file only while no writer holds
// its lock), and logs it like the removals above; the count of removals
// beyond the named ones follows at the directory's first look. False when
// it stays.
bool RemoveLeftoverAtStartUp(const std::string& printerDir, const std::string& name);

}  // namespace vprint
