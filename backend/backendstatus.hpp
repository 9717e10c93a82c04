// Exit statuses of the print-service backend vprint, with the meaning the
// print service (CUPS) gives them. They are listed once here and in
// docs/man/vprint.8 under EXIT STATUS; no other value is used.
#pragma once

namespace vprint {

enum class BackendStatus : int {
  kOk = 0,      // the job is queued in the suite's spool (or the devices were listed)
  kFailed = 1,  // this job failed; the print service goes on with its next job
  kStop = 4,    // the device URI names no queue of the printer list: stop the print-service queue
};

constexpr int ExitCode(BackendStatus status) {
  return static_cast<int>(status);
}

}  // namespace vprint
