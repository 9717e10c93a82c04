// When a printer's status turns "idle" after a job. A delivered job's "done"
// text with the printer's replies stays until the printer's next job writes
// its first status; only when nothing waits does "idle" follow, after a few
// seconds. The printer's next job never waits for it.
#pragma once

#include <string>

namespace vprint {

// printerDir's job has left the queue: "idle" is due in a few seconds.
void ShowIdleLater(const std::string& printerDir);
// printerDir has a job in progress again: no "idle" for the job before.
void CancelIdle(const std::string& printerDir);
// Writes "idle" for every printer whose time has come and that has no job
// in progress (busy tells).
void ShowDueIdle(bool (*busy)(const std::string& printerDir));
// Milliseconds until the next "idle" is due; -1 when none is.
long MillisUntilIdleDue();

}  // namespace vprint
