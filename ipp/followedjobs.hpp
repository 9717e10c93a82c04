// The IPP jobs whose documents wait in the suite's queue, each with the
// suite's job it follows and whether the suite holds that job. The IPP
// server stays in the processing state for such a job, so its own hold and
// release cannot reach it: a release asked for one of these jobs releases
// the suite's hold instead, through the daemon, as `vpadmin release` does.
#pragma once

#include <pappl/pappl.h>

#include <optional>
#include <string>

namespace vprint {

struct FollowedJob {
  std::string queue;    // the printer list's queue name
  std::string jobName;  // "<n>.<base>" in the queue's directory
  bool held = false;    // the suite holds it after failed attempts
};

// Registers job as following jobName on queue; forgotten by FollowEnded.
void FollowStarted(pappl_job_t* job, const std::string& queue, const std::string& jobName);
void FollowHeld(pappl_job_t* job, bool held);
void FollowEnded(pappl_job_t* job);
std::optional<FollowedJob> FollowedJobOf(pappl_job_t* job);

enum class SuiteRelease {
  kNotFollowed,  // not a job in the suite's queue: the IPP server's own hold applies
  kNotHeld,      // in the suite's queue, not held there
  kReleased,     // the daemon released it
  kRefused,      // the daemon refused or did not answer
};

// Releases the suite's hold of the job job follows.
SuiteRelease ReleaseFollowedJob(pappl_job_t* job);

// True when the client's request could release a job the suite holds
// (Release-Job, or a hold change to no-hold): such a request is an
// administrator's, as releasing through the daemon is root's.
bool RequestReleasesSuiteHold(pappl_client_t* client);

}  // namespace vprint
