// The package list "pkg/pkg.list" of the unpacked archive: one line per
// file or directory of the application, with the mode, owner, group and
// command wrapper each one gets.
//
// The list comes from the installation media. Its names must stay inside
// the package (relative, no ".." component), a wrapper name must be a plain
// file name, and no value may start with "-" (it would be read as an option
// of chmod, chown or chgrp); entries and values that break these rules are
// reported and skipped.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vprint {

struct PackageEntry {
  bool IsDir = false;  // a "dir" line: the directory is copied recursively
  std::string FileName;
  std::vector<std::pair<std::string, std::string>> Pairs;  // key, value in line order
};

// Splits one line: words separated by blanks only (a tab is part of a
// word); "dir" and a name, or a name, then pairs of key and value ending at
// the first key without a value. False for a line without a name.
bool ParsePackageLine(std::string_view line, PackageEntry* entry);

// True for a name that stays inside the package directory.
bool IsPackageName(std::string_view name);
// True for a value that may be given to chmod, chown or chgrp.
bool IsCommandValue(std::string_view value);

}  // namespace vprint
