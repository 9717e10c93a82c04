/*
 * Keeps a process-wide map from PAPPL job to the suite queue and job it follows, plus whether the
 * suite holds it, all behind one mutex. FollowStarted adds an entry, FollowHeld flips its flag and
 * FollowEnded drops it. Lookups hand back copies so callers act outside the lock, and the release
 * helpers read those copies to route a release through the daemon or to demand an administrator.
 */
#include "ipp/followedjobs.hpp"

#include <map>
#include <mutex>

#include "spool/controlclient.hpp"

namespace vprint {

namespace {

std::mutex gLock;
std::map<pappl_job_t*, FollowedJob> gJobs;  // guarded by gLock

}  // namespace

void FollowStarted(pappl_job_t* job, const std::string& queue, const std::string& jobName) {
  std::lock_guard<std::mutex> hold(gLock);
  // Registering a job again overwrites its entry and clears held.
  gJobs[job] = FollowedJob{queue, jobName, false};
}

void FollowHeld(pappl_job_t* job, bool held) {
  std::lock_guard<std::mutex> hold(gLock);
  auto found = gJobs.find(job);
  // A flag for a job no longer followed is dropped rather than making a new entry.
  if (found != gJobs.end()) found->second.held = held;
}

void FollowEnded(pappl_job_t* job) {
  std::lock_guard<std::mutex> hold(gLock);
  gJobs.erase(job);
}

std::optional<FollowedJob> FollowedJobOf(pappl_job_t* job) {
  std::lock_guard<std::mutex> hold(gLock);
  auto found = gJobs.find(job);
  if (found == gJobs.end()) return std::nullopt;
  return found->second;
}

SuiteRelease ReleaseFollowedJob(pappl_job_t* job) {
  // The lock is not held across the daemon call; if the job ends meanwhile, the later FollowHeld
  // finds nothing and does nothing.
  const std::optional<FollowedJob> followed = FollowedJobOf(job);
  if (!followed) return SuiteRelease::kNotFollowed;
  if (!followed->held) return SuiteRelease::kNotHeld;
  const ControlAnswer answer = ReleaseJobThroughDaemon(followed->queue, followed->jobName);
  if (answer.result != ControlResult::kOk) return SuiteRelease::kRefused;
  // Cleared only after the daemon answered kOk, so a refused release leaves the job counted as
  // held.
  FollowHeld(job, false);
  return SuiteRelease::kReleased;
}

bool RequestReleasesSuiteHold(pappl_client_t* client) {
  const ipp_op_t op = papplClientGetOperation(client);
  // Hold-Job and Set-Job-Attributes count as well, since a hold change can lift the hold too;
  // other operations never need the lookup.
  if (op != IPP_OP_RELEASE_JOB && op != IPP_OP_HOLD_JOB && op != IPP_OP_SET_JOB_ATTRIBUTES) return false;
  pappl_job_t* job = papplClientGetJob(client);
  if (job == nullptr) return false;
  const std::optional<FollowedJob> followed = FollowedJobOf(job);
  return followed && followed->held;
}

}  // namespace vprint
