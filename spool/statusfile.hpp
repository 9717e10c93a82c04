// The status file ".status" of a printer spool directory: who may write it,
// and how it is read back.
//
// The directory is open to every local user, and the daemon that writes the
// file may run as root. A name planted there beforehand (a hard link to a
// file of root's, a symbolic link, a FIFO, a directory) must never receive
// the daemon's texts, which carry job names that users choose. So the daemon
// writes only into a status file that it made itself: a regular file with
// one link that belongs to its effective user. Anything else under the name
// is replaced by a fresh file, created exclusively under a temporary dot
// name and renamed into place (a directory under the name is first renamed
// aside to a dot name). The one exception is a FIFO of the daemon's own
// user, which only that user (root, for the installed daemon) can have made:
// a watcher that wants every text, not only the latest.
#pragma once

#include <cstddef>
#include <string>

#include "common/uniquefd.hpp"
#include "spool/statustext.hpp"  // kStatusIdleText

namespace vprint {

// Mode of a status file the suite creates: everybody may read the printer's
// state (vpq shows it), only the daemon writes it.
inline constexpr mode_t kStatusFileMode = 0644;
// A status text is at most this long (the writer's format buffer less its NUL).
inline constexpr size_t kStatusTextMax = 4095;

// Opens path for writing as the daemon's own status file (see above),
// replacing whatever else is there by a fresh empty file. isStream is set
// for a FIFO of the daemon's user; such a FIFO without a reader gives an
// invalid descriptor and stays. Invalid also when no fresh file can be made.
UniqueFd OpenOwnStatusFile(const std::string& path, bool* isStream);

// Replaces the whole content of path with text (one write after emptying),
// through OpenOwnStatusFile; true when written.
bool WriteOwnStatusFile(const std::string& path, const char* text, size_t length);

// The text of a printer directory's status file (at most kStatusTextMax
// bytes), or "" when it is missing, empty or not the daemon's own file: a
// regular file with one link that belongs to this process's effective user.
std::string ReadStatusText(const std::string& printerDir);

// The text of a printer directory's status file for showing to any user
// (vpq, vpadmin check): the same rules but whoever owns the file, since the
// daemon that wrote it may run as another user than the reader. A symbolic
// link, FIFO, device or hard link planted under the name reads as "".
std::string ReadShownStatusText(const std::string& printerDir);

}  // namespace vprint
