// Opening, reading, listing and removing files of a printer spool directory.
//
// Every local user may create files in a spool directory, and the daemon that
// reads them may run as root. So a spool file is only ever opened without
// following a symbolic link and without blocking (a FIFO or a device named
// like a job file must not stall anyone), and it counts only when it is a
// regular file with exactly one link (a hard link could make another file,
// one its writer may not read, look like a job). Where it matters, the file
// must also belong to a given user. Names are removed with unlink
// itself: no command, no shell and no pause.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "common/uniquefd.hpp"

namespace vprint {

// Why a spool file cannot be used.
enum class SpoolFileFault {
  kNone = 0,
  kMissing,       // no such name
  kNotRegular,    // a symbolic link, FIFO, device, socket or directory
  kSeveralLinks,  // a regular file with more than one hard link
  kForeignOwner,  // does not belong to the expected user
  kUnreadable,    // any other failure (permissions, I/O)
};

// Any owner is accepted.
inline constexpr uid_t kAnyOwner = static_cast<uid_t>(-1);

// Short text for a fault, for messages ("not a regular file", ...).
const char* SpoolFileFaultText(SpoolFileFault fault);

// Opens path for reading as a spool file: no link followed, no wait, a
// regular file with one link, owned by owner unless owner is kAnyOwner. The descriptor is blocking again once the file is checked.
// Invalid when refused; fault (when given) says why and info (when given)
// holds the file's status when it could be examined.
UniqueFd OpenSpoolFile(const std::string& path, SpoolFileFault* fault = nullptr, uid_t owner = kAnyOwner,
                       struct stat* info = nullptr);

// Reads at most max bytes of a spool file opened as above into text; false
// (fault set) when it cannot be opened or read.
bool ReadSpoolFile(const std::string& path, size_t max, std::string& text, SpoolFileFault* fault = nullptr,
                   struct stat* info = nullptr);

// Removes path with unlink; true when a file was removed.
bool RemoveSpoolFile(const std::string& path);

// Every name of a directory except "." and "..", in directory order (names
// with blanks or line feeds stay whole); empty when it cannot be read, with
// ok (when given) false.
std::vector<std::string> ListSpoolDir(const std::string& directory, bool* ok = nullptr);

}  // namespace vprint
