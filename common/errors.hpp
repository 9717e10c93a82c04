// Error reports shared by every program: SysError for a failed system call
// that ends the process, ErrorMsg for leveled reports.
#pragma once

namespace vprint {

// Error levels of the opening and reporting functions.
inline constexpr int kLevelQuiet = 0;
inline constexpr int kLevelWarning = 1;
inline constexpr int kLevelFatal = 2;

inline constexpr int kLineSize = 65535;
extern char Line[kLineSize];  // shared large scratch buffer of the runtime

// The name under which the program reports and names its log file.
const char* my_name();
void SetMyName(const char* name);  // the pointer must stay valid

// "\n<my_name>: <message> : <strerror(errno)>\n" on stderr, exit status 1.
[[noreturn]] void SysError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Level 1: "WARNING: %s\n"; level 2: "ERROR: %s\n" and exit(status);
// any other level: nothing.
void ErrorMsg(int level, int status, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace vprint
