// vpadmin: the administration tool for the suite's printers. It adds and
// removes print queues (a line of the printer list, the PPD file in the
// application's ppd folder, the spool directory and the queue's settings),
// lists them with their jobs and states, and checks the list the way the
// other programs read it. The installer runs it with "update".
//
// Boundary: only root may change the printer list, the PPD folder and the
// spool tree; anyone may list and check. Arguments are checked before
// anything is written: a queue name must be usable as a directory name and
// a list word, and no value may hold a blank, a comma or a control
// character, so no argument can add a word or a line to the list.
#pragma once

#include <string>
#include <string_view>

namespace vprint {

inline constexpr int kVpadminOk = 0;
inline constexpr int kVpadminFailed = 1;  // a refused change or a problem found by check
inline constexpr int kVpadminUsage = 2;   // the command line is wrong

// True for a queue name that the tool accepts: letters, digits, "_", "-"
// and "." , not starting with "." or "-", at most 64 characters.
bool IsQueueName(std::string_view name);
// True for a list word: printable, no blank, tab or comma.
bool IsListWord(std::string_view word);

// The whole program; argv[0] locates the application directory.
int VpadminMain(int argc, char** argv);

}  // namespace vprint
