// The per-program log file "<pLogPath>/<my_name>.log": plain lines as the
// callers format them, emptied by the first logged line of a run.
#pragma once

namespace vprint {

// Directory of the log file ("." unless a program sets it). Copied.
void SetLogPath(const char* directory);
const char* GetLogPath();
// Appends the formatted text to the log, opening it on first use.
void PutLogMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Closes the log and forgets a failed open; the next message starts the
// log afresh (emptying it).
void CloseLogFile();

}  // namespace vprint
