#include "backend/jobfollow.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <vector>

#include "backend/joboutcome.hpp"
#include "common/seams.hpp"
#include "common/uniquefd.hpp"
#include "daemon/instance.hpp"
#include "spool/controlclient.hpp"
#include "spool/queueorder.hpp"
#include "spool/spool.hpp"
#include "spool/spoolfile.hpp"
#include "spool/statustext.hpp"
#include "spool/visibletext.hpp"

namespace vprint {

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

volatile sig_atomic_t gCancelled = 0;

// The control file and the history are looked at whenever the spool
// directory changes and at least every 25 ms, so the print service hears of
// a delivered job at once; the status, the held marker and the daemon's
// lock every 100 ms, the place in the queue once a second.
constexpr long kPollMillis = 25;
constexpr Millis kStatusCheckEvery{100};
constexpr Millis kPlaceCheckEvery{1000};
constexpr double kLeastWaitSeconds = 2;
constexpr size_t kStatusReadMax = 4095;
constexpr std::string_view kDoneWord = kStatusDoneWord;
constexpr std::string_view kIdleWord = kStatusIdleWord;

void OnCancel(int) {
  gCancelled = 1;
}

// Wakes the follower when a name in the job's spool directory is removed,
// renamed or written and closed: the sender removing the job's files and the
// daemon appending the history line are seen at once instead of at the next
// poll. Without a watch (no inotify, directory not readable) it only sleeps.
class SpoolWatch {
 public:
  explicit SpoolWatch(const std::string& spoolDir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    constexpr uint32_t kMask = IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR;
    if (fd_.valid() && inotify_add_watch(fd_.get(), spoolDir.c_str(), kMask) < 0) fd_.Reset();
  }
  // Waits up to millis for a change; a cancel signal cuts it short, which
  // is wanted.
  void Wait(long millis) {
    if (!fd_.valid()) {
      timespec pause{millis / 1000, (millis % 1000) * 1000000L};
      nanosleep(&pause, nullptr);
      return;
    }
    pollfd watch{fd_.get(), POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(millis)) <= 0) return;
    alignas(inotify_event) char events[4096];
    while (read(fd_.get(), events, sizeof events) > 0) {
    }
  }

 private:
  UniqueFd fd_;
};

Millis WaitMillis(double seconds) {
  return Millis(std::max(ScaledMillis(seconds), static_cast<long>(kLeastWaitSeconds * 1000)));
}

std::string ControlPath(const FollowedJob& job) {
  return job.spoolDir + "/C" + job.jobName;
}

bool StillQueued(const FollowedJob& job) {
  struct stat info;
  return lstat(ControlPath(job).c_str(), &info) == 0 || errno != ENOENT;
}

// The status file's text on one line, made visible; "" when there is none.
std::string StatusLine(const std::string& spoolDir) {
  std::string text;
  if (!ReadSpoolFile(StatusFilePath(spoolDir), kStatusReadMax, text)) return "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "; ");
  return VisibleText(text);
}

// True when the status text names a data file; named is then whether it is
// this job's.
bool NamesDataFile(const std::string& text, const std::string& jobName, bool* named) {
  const std::string own = "/D" + jobName;
  const size_t at = text.find(own);
  *named = at != std::string::npos &&
           (at + own.size() == text.size() || text[at + own.size()] == ';' || text[at + own.size()] == ' ');
  return *named || text.find("/D") != std::string::npos;
}

// How many jobs go out before this one.
size_t JobsAhead(const FollowedJob& job) {
  std::string listing = " ";
  for (const std::string& name : ListSpoolDir(job.spoolDir)) listing += name + " ";
  const std::vector<std::string> order = JobsInQueueOrder(job.spoolDir, listing.c_str());
  const auto place = std::find(order.begin(), order.end(), job.jobName);
  return place == order.end() ? 0 : static_cast<size_t>(place - order.begin());
}

// True when a daemon serves the spool: some process holds the daemon's
// lock, or a daemon answers on the control socket (the lock may be out of
// this user's sight).
bool DaemonServes(const FollowedJob& job) {
  constexpr int kAnswerMillis = 1000;
  return DaemonLockInUse() ||
         AskDaemon(std::string(kControlSending) + " " + job.queue, kAnswerMillis).result != ControlResult::kNoDaemon;
}

// What the suite says about the job now, one line.
std::string Progress(const FollowedJob& job, size_t ahead, const std::string& status) {
  bool ours = false;
  const bool namesJob = NamesDataFile(status, job.jobName, &ours);
  if (ours || (ahead == 0 && !namesJob && !status.empty() && !status.starts_with(kIdleWord) &&
               !status.starts_with(kDoneWord)))
    return status;
  if (ahead > 0)
    return "Queued in the suite as " + VisibleText(job.jobName) + " for " + job.queue + ", " +
           std::to_string(ahead) + (ahead == 1 ? " job" : " jobs") + " ahead";
  return "Queued in the suite as " + VisibleText(job.jobName) + " for " + job.queue;
}

FollowResult FromHistory(const JobOutcome& entry) {
  FollowResult result;
  result.attempts = entry.attempts;
  if (entry.outcome == "delivered") {
    result.end = JobEnd::kDelivered;
    result.reason = VisibleText(entry.replies);
  } else {
    result.end = entry.outcome == "held"      ? JobEnd::kHeld
                 : entry.outcome == "removed" ? JobEnd::kRemoved
                 : entry.outcome == "invalid" ? JobEnd::kInvalid
                                              : JobEnd::kUnrecorded;
    result.reason = VisibleText(entry.reason);
  }
  return result;
}

// The job has left the queue: its history line says how. Where no line
// comes within the wait (a daemon that cannot write its history), the job
// counts as delivered when it was seen being sent or "done" followed it,
// and as unrecorded otherwise.
FollowResult AwaitOutcome(const FollowedJob& job, SpoolWatch& watch, bool lastStatusOurs, bool seenSending) {
  std::string doneText;
  const Clock::time_point giveUp = Clock::now() + WaitMillis(kOutcomeWaitSeconds);
  for (;;) {
    if (auto entry = FindJobOutcome(job.spoolDir, job.jobName, job.queuedAt - 1)) return FromHistory(*entry);
    const std::string status = StatusLine(job.spoolDir);
    bool ours = false;
    if (status.starts_with(kDoneWord) && lastStatusOurs && doneText.empty()) {
      doneText = status;
    } else if (NamesDataFile(status, job.jobName, &ours) && !ours) {
      lastStatusOurs = false;  // the printer went on with another job
    }
    if (Clock::now() >= giveUp) {
      FollowResult result;
      result.end = seenSending || !doneText.empty() ? JobEnd::kDelivered : JobEnd::kUnrecorded;
      result.reason = doneText;
      return result;
    }
    watch.Wait(kPollMillis);
  }
}

}  // namespace

void WatchForCancel() {
  struct sigaction action {};
  action.sa_handler = OnCancel;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool CancelRequested() {
  return gCancelled != 0;
}

bool RemoveFollowedJob(const FollowedJob& job) {
  const bool removed = RemoveSpoolFile(ControlPath(job));
  RemoveSpoolFile(job.spoolDir + "/D" + job.jobName);
  return removed;
}

FollowResult FollowJob(const FollowedJob& job, const std::function<void(const std::string&)>& progress) {
  SpoolWatch watch(job.spoolDir);
  std::string said;
  size_t ahead = 0;
  bool lastStatusOurs = false;
  bool seenSending = false;
  Clock::time_point nextStatusCheck = Clock::now();
  Clock::time_point nextPlaceCheck = nextStatusCheck;
  Clock::time_point servedLast = nextStatusCheck;
  for (;;) {
    if (gCancelled) {
      RemoveFollowedJob(job);
      return {JobEnd::kCancelled, "", 0};
    }
    if (!StillQueued(job)) return AwaitOutcome(job, watch, lastStatusOurs || ahead == 0, seenSending);
    const Clock::time_point now = Clock::now();
    if (now < nextStatusCheck) {
      watch.Wait(kPollMillis);
      continue;
    }
    nextStatusCheck = now + kStatusCheckEvery;
    JobOutcome held;
    if (JobHeldBySuite(job.spoolDir, job.jobName, &held))
      return {JobEnd::kHeld, VisibleText(held.reason), held.attempts};
    if (now >= nextPlaceCheck) {
      ahead = JobsAhead(job);
      nextPlaceCheck = now + kPlaceCheckEvery;
    }
    const std::string status = StatusLine(job.spoolDir);
    const std::string text = Progress(job, ahead, status);
    lastStatusOurs = text == status;
    seenSending = seenSending || (lastStatusOurs && status.find("/D" + job.jobName) != std::string::npos);
    if (text != said) progress(said = text);
    if (DaemonServes(job)) servedLast = Clock::now();
    if (Clock::now() - servedLast >= WaitMillis(kDaemonWaitSeconds)) return {JobEnd::kNoDaemon, "", 0};
    watch.Wait(kPollMillis);
  }
}

}  // namespace vprint
