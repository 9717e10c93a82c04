// Files that vpadmin publishes: the PPD file (--ppd) and the stored settings
// (--settings) an administrator names are copied into the installation,
// where every user may read them.
//
// Trusts: nothing about the named file. It may lie in a user's directory,
// where the user can put a symbolic link, a FIFO or a hard link to a file of
// root's under the expected name. So the file is opened once, without
// following a symbolic link and with the rights of the user who runs
// vpadmin (its real user and group), must be a regular file, must look
// like what it claims to be (a PPD file's first line begins "*PPD-Adobe", a
// settings file's with a menu entry line), and is copied from that one
// descriptor, never named again.
#pragma once

#include <string>

namespace vprint {

enum class SourceKind { kPpd, kSettings };

// Largest file taken: well above any PPD file of a printer maker.
inline constexpr size_t kSourceFileMax = 16 * 1024 * 1024;

// Reads the named file as above into content; false (content empty) with a
// sentence for the administrator in problem ("... is a symbolic link: name the file itself").
bool ReadSourceFile(const std::string& path, SourceKind kind, std::string* content, std::string* problem);

// True when text begins the way a file of the kind does.
bool LooksLike(SourceKind kind, const std::string& text);

}  // namespace vprint
