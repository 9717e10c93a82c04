// Exit statuses of the print-service backend vprint, with the meaning the
// print service (CUPS) gives them. They are listed once here and in
// docs/man/vprint-backend.8 under EXIT STATUS; no other value is used.
// A job that the print service cancels ends the backend by its own SIGTERM
// once the suite's job is removed.
#pragma once

namespace vprint {

enum class BackendStatus : int {
  kOk = 0,      // the printer has the job (or the devices were listed)
  kFailed = 1,  // this job failed before it was queued; the print service's error policy decides what follows
  kHold = 3,    // the suite holds the job after failed attempts: the print service holds its job too
  kStop = 4,    // the device URI names no queue of the printer list: stop the print-service queue
  kCancel = 5,  // the suite's job was removed or refused, or left with no outcome: the print service cancels its job
  kRetry = 6,   // no suite daemon serves: the job is taken back, the print service tries it later
};

constexpr int ExitCode(BackendStatus status) {
  return static_cast<int>(status);
}

}  // namespace vprint
