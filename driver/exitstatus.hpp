// The front end's exit status. A person at a shell (user mode) learns from
// it whether the job was queued: 0 when it was (or went to the file the
// user chose), 1 for a usage error, 2 for every other failure (a document
// that cannot be read or converted, a job that cannot be written, a
// cancel). The print services that run the front end in interface and
// filter mode read status 0 as "printer fine", so there every handled
// failure keeps status 0.
#pragma once

namespace vprint {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitFailure = 2;

// User mode from here on: a run that ends with status 0 before it is marked
// done ends with kExitFailure instead. This covers every handled failure,
// also those reported by the shared printer-list and spool code, which end
// the process with status 0 as the print services expect.
void WatchUserModeExit();

// The run reached its end as it should: the job is queued or written.
void MarkRunDone();

// The status of a handled failure in the current mode: kExitFailure in user
// mode, 0 otherwise.
int FailureStatus();

// Ends the process after a handled failure, with FailureStatus().
[[noreturn]] void ExitFailed();

}  // namespace vprint
