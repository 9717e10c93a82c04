// Bookkeeping files that the daemon keeps in printer directories (history,
// hold markers): the directories are writable by every user, so such a file
// is never opened through a link, and it is used only when it is a regular
// file with one link that belongs to the daemon's user. Anything else found
// under the name was planted: it is moved aside and a fresh file created
// exclusively, so the daemon never writes into a file it did not create.
#pragma once

#include <sys/types.h>

#include <string>

#include "common/uniquefd.hpp"

namespace vprint {

// Opens path for appending as a file of this process's user, creating it
// with mode when it is missing; a planted file is first moved to
// "<path>.planted". Invalid when no usable file can be had.
UniqueFd OpenOwnAppendFile(const std::string& path, mode_t mode);

// Writes text as the whole new content of path: written under a temporary
// dot name created exclusively, then renamed over path, so readers see the
// old or the new file, never half of one. False when it cannot be written.
bool ReplaceOwnFile(const std::string& path, const std::string& text, mode_t mode);

// Whether a reader believes a bookkeeping file of this owner: root's, or
// the reader's own.
bool IsTrustedOwner(uid_t owner);

// Reads at most max bytes of a bookkeeping file that a trusted owner wrote
// (no link followed, regular file, one link). False when there is none.
bool ReadOwnFile(const std::string& path, size_t max, std::string& text);

}  // namespace vprint
