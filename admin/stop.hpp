// VPrintDStop: stops the print daemon and its sender children by killing
// every process named VPrintD. Trusts the process list of ps; it signals
// only processes whose command name is exactly VPrintD.
#pragma once

namespace vprint {

// Kills every VPrintD process, printing one "killed VPrintD <id>" line per
// id. Returns the exit status: 0, or 1 when a process may not be signalled.
int StopDaemons();

}  // namespace vprint
