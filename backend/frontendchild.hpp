// Runs the front end for a print service in a child process and learns
// which job it queued, so that the calling process can stay with that job
// (backend/jobfollow.hpp) after the front end has ended its own process.
//
// The child reports the queued job's control file path through a pipe when
// it ends; nothing else crosses. The child takes the default action for the
// cancel signals again: a service that cancels the job while the front end
// still writes it ends the child, and the daemon's clean-up removes the
// data file that was left without a control file.
#pragma once

#include <string>
#include <vector>

#include "backend/jobfollow.hpp"

namespace vprint {

struct FrontEndRun {
  bool queued = false;
  FollowedJob job;  // when queued: spool directory, job name, the moment before the run
  int status = 1;   // the child's exit status; 128 + the signal when a signal ended it
};

// Runs the front end with args (args[0] is its program path) in a child,
// in the current directory and environment, and waits for it.
FrontEndRun RunFrontEndChild(const std::vector<std::string>& args);

// Splits "<spool dir>/C<job>" into the followed job's directory, name and
// queue (the directory's last component); false for another form.
bool JobFromControlPath(const std::string& controlPath, FollowedJob& job);

}  // namespace vprint
