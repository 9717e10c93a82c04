#include "driver/exitstatus.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vprint {

namespace {

bool flUserMode = false;  // exits are watched: a failure ends with kExitFailure
bool flRunDone = false;   // the run queued or wrote its job

// Runs last of the exit handlers (it is registered first), after the job
// guard and the temporary files have been cleaned up.
void MapExitStatus(int status, void*) {
  if (!flUserMode || flRunDone || status != kExitOk) return;
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(kExitFailure);
}

}  // namespace

void WatchUserModeExit() {
  if (!flUserMode) on_exit(MapExitStatus, nullptr);
  flUserMode = true;
}

void MarkRunDone() {
  flRunDone = true;
}

int FailureStatus() {
  return flUserMode ? kExitFailure : kExitOk;
}

void ExitFailed() {
  std::exit(FailureStatus());
}

}  // namespace vprint
