/*
 * Runs the front end as lpd's filter, then follows the suite job it queued and turns the job's end
 * into lpd's exit status. Cancel watching is armed before the front end child starts, so an early
 * SIGINT is kept; FollowJob's progress lines and ReportEnd's outcome go to standard error.
 */
#include "backend/lpdfilter.hpp"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "backend/cupsbackend.hpp"
#include "backend/frontendchild.hpp"
#include "backend/jobfollow.hpp"
#include "common/files.hpp"

namespace vprint {

namespace {

void Log(const std::string& line) {
  const std::string text = "vprint: " + line + "\n";
  WriteFully(STDERR_FILENO, text.data(), text.size());
}

// Restoring the default action first makes the raised SIGINT end the process instead of reaching
// the cancel watcher; _exit runs only if raise returns.
[[noreturn]] void EndAsInterrupted() {
  signal(SIGINT, SIG_DFL);
  raise(SIGINT);
  _exit(kLpdDiscard);
}

int ReportEnd(const FollowedJob& job, const FollowResult& result) {
  const std::string name = "job " + job.jobName + " of the suite's queue " + job.queue;
  switch (result.end) {
    case JobEnd::kDelivered:
      Log("delivered " + name + (result.reason.empty() ? "" : ": " + result.reason));
      return kLpdPrinted;
    case JobEnd::kHeld:
      Log("the suite holds " + name + " after " + std::to_string(result.attempts) +
          " failed attempts: " + result.reason + " (vpadmin release " + job.queue + " " + job.jobName +
          " sends it again)");
      return kLpdDiscard;
    case JobEnd::kRemoved:
      Log(name + " was removed from the suite's queue" + (result.reason.empty() ? "" : " (" + result.reason + ")"));
      return kLpdDiscard;
    case JobEnd::kInvalid:
      Log("the suite refused " + name + ": " + result.reason);
      return kLpdDiscard;
    case JobEnd::kCancelled:
      Log(name + " was removed from the suite's queue");
      EndAsInterrupted();
    case JobEnd::kNoDaemon:
      // The job is unlinked from the suite's spool before returning 1, so lpd's reprint does not
      // leave a second copy queued.
      RemoveFollowedJob(job);
      Log("the suite's print daemon VPrintD is not running, so " + name +
          " cannot go out; it is taken back for lpd to print again");
      return kLpdReprint;
    case JobEnd::kUnrecorded:
      break;
  }
  Log(name + " left the suite's queue without a recorded outcome (see VPrintD.log in the spool root)");
  return kLpdDiscard;
}

}  // namespace

int RunLpdFilter(int argc, char** argv) {
  const std::string appDir = BackendAppDir();
  if (appDir.empty()) {
    Log("cannot find the suite's installation beside this program");
    return kLpdDiscard;
  }
  std::vector<std::string> args{appDir + "/vprvpxxtty"};
  // argv[0] and the filter option in argv[1] are dropped; the rest follow the front end program's
  // path.
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
  WatchForCancel();
  const FrontEndRun run = RunFrontEndChild(args);
  if (!run.queued) {
    // A cancel that arrived while the front end ran still ends as interrupted; otherwise the
    // child's status 0 means printed and any other status means discard.
    if (CancelRequested()) EndAsInterrupted();
    return run.status == 0 ? kLpdPrinted : kLpdDiscard;
  }
  Log("queued as job " + run.job.jobName + " of the suite's queue " + run.job.queue);
  const FollowResult result = FollowJob(run.job, [&](const std::string& progress) {
    Log(run.job.jobName + ": " + progress);
  });
  return ReportEnd(run.job, result);
}

}  // namespace vprint
