// Start-up and main loop of the print daemon VPrintD.
#pragma once

namespace vprint {

// The command name under which daemon and sender children run.
inline constexpr char kDaemonName[] = "VPrintD";

// True when a process named VPrintD other than this one exists.
bool AnotherDaemonRuns();

// One cycle: a pass over the spool tree, the pause of 5 to 19 seconds, then
// reaping when tasks exist.
void RunCycle(bool firstPass);

// The program: ends at once (status 0) when another daemon runs; otherwise
// continues in a background child that runs the cycles for ever.
int RunDaemon(int argc, char** argv);

}  // namespace vprint
