// The suite's test seams. Fixed system paths, ports and pauses keep their
// built-in values unless one of these environment variables says otherwise;
// this module is the only reader of them, and a set-user-ID process ignores
// all four:
//   VPRINT_SYSROOT      prefix for every fixed absolute system path (default "")
//   VPRINT_STATUS_PORT  the printer's UDP status port (default 35)
//   VPRINT_DATA_PORT    the printer's TCP job port (default 2000)
//   VPRINT_TIME_SCALE   factor applied to every pause and time-out (default 1)
// A value that does not parse completely (a port outside 1..65535, a scale
// that is not a positive real) keeps the default.
#pragma once

#include <string>

namespace vprint {

// True when the effective user or group differs from the real one.
bool IsSetUidProcess();

// The path prefix ("" by default).
const std::string& SysRoot();
// A fixed absolute system path with the prefix put before it:
// SysPath("/var/spool/Vantra") -> "<root>/var/spool/Vantra".
std::string SysPath(const std::string& absolutePath);

int StatusPort();
int DataPort();
double TimeScale();
// seconds * TimeScale(), in milliseconds (never negative).
long ScaledMillis(double seconds);
// Sleeps seconds * TimeScale(), all of it even when a signal interrupts.
void ScaledSleep(double seconds);

// Forgets the values read so far, so tests can change the variables.
void ReloadSeams();

}  // namespace vprint
