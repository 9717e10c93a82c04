// The installation list "disks": which files each diskette of a set holds.
// The list comes from the installation media and is trusted for nothing:
// only plain file names (no directory part, not "." or "..") are ever
// copied, so a list cannot reach files outside its source or the work area.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vprint {

// The names of one diskette, in list order.
using DiskLine = std::vector<std::string>;

// The lines of a list text: lines end at line feeds or carriage returns,
// empty lines are skipped, names are separated by blanks or tabs. A line
// whose first name is "end_of_list" ends the list. With stopAtWord a name
// "end_of_list" later in a line also ends that line (the way a site is read).
std::vector<DiskLine> ParseDiskList(std::string_view text, bool stopAtWord);

// The archive pieces of a list text in list order: the words (separated by
// blanks, line feeds and carriage returns) up to "end_of_list" that begin
// with "pkg_tar.".
std::vector<std::string> ParseArchivePieces(std::string_view text);

// True for a name that stays inside the directory it is looked up in.
bool IsPlainFileName(std::string_view name);

// Reads "disks" from the directory (the first 4,095 bytes). When it cannot
// be read: "ERROR: " with the message and a line end, exit status 1.
std::string ReadDiskList(const std::string& directory, const std::string& messageName);

// The names of a line that may be copied; the others are reported.
DiskLine PlainNames(const DiskLine& line);

}  // namespace vprint
