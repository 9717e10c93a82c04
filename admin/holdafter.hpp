// vpadmin hold-after QUEUE [N]: how many failed attempts in a row that
// reached the printer hold a job of the queue (shown without N; set by root
// with N). Kept beside the printer list in a file of its own, so the list
// and its readers stay as they are.
#pragma once

#include <string>

#include "admin/adminpaths.hpp"

namespace vprint {

// count null: prints the queue's limit. Returns vpadmin's exit status.
int HoldAfterCommand(const AdminPaths& paths, const std::string& queue, const char* count);

}  // namespace vprint
