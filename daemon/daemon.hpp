// Start-up and main loop of the print daemon VPrintD.
#pragma once

namespace vprint {

// The command name under which daemon and sender children run.
inline constexpr char kDaemonName[] = "VPrintD";

// True when a process named VPrintD other than this one exists.
bool AnotherDaemonRuns();

// One cycle: a pass over the spool tree, then a pause of 5 to 19 seconds
// that ends early when a job is queued, a directory appears or a sender
// ends (and never lasts past the next retry of a waiting task), then a look
// at every task.
void RunCycle(bool firstPass);

// The program: ends at once (status 0) when another daemon serves the spool
// tree (see instance.hpp for the single-instance rule); otherwise continues
// in a background child, in its own session with its output in the spool
// root's log, that runs the cycles until another daemon takes the lock.
int RunDaemon(int argc, char** argv);

}  // namespace vprint
