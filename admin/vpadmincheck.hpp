// vpadmin list and vpadmin check: reading the printer list the way the
// other programs of the suite read it and reporting what they would see.
#pragma once

#include "admin/adminpaths.hpp"

namespace vprint {

// One line per queue: destination, type, PPD, options, jobs waiting and
// the status text. 0, or 1 when the list cannot be read.
int ListQueues(const AdminPaths& paths);

// Reports, with line numbers, every entry that the suite would reject or
// misread and every missing PPD file or spool directory. 0 when nothing is
// wrong, 1 otherwise.
int CheckList(const AdminPaths& paths);

}  // namespace vprint
