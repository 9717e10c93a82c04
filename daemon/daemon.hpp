// Start-up and main loop of the print daemon VPrintD.
#pragma once

namespace vprint {

// The command name under which daemon and sender children run.
inline constexpr char kDaemonName[] = "VPrintD";

// True when a process named VPrintD other than this one exists.
bool AnotherDaemonRuns();

// The single-instance lock: an exclusive lock on ".VPrintD.lock" in the
// spool root, held by the daemon and inherited by its sender children.
// Returns 1 when this process now holds it, 0 when another daemon (or a
// sender child of one) holds it, -1 when the lock file cannot be opened
// (no spool root yet), in which case the process-name check decides.
int TakeDaemonLock();

// One cycle: a pass over the spool tree, the pause of 5 to 19 seconds, then
// reaping when tasks exist.
void RunCycle(bool firstPass);

// The program: ends at once (status 0) when another daemon runs (the lock is
// held, or without a lock file another VPrintD process exists); otherwise
// continues in a background child that runs the cycles for ever.
int RunDaemon(int argc, char** argv);

}  // namespace vprint
