#include "daemon/scan.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <string_view>
#include <vector>

#include "common/cmdrun.hpp"
#include "common/files.hpp"
#include "common/pool.hpp"
#include "common/seams.hpp"
#include "common/token.hpp"
#include "common/uniquefd.hpp"
#include "common/vprintbase.hpp"
#include "daemon/idletimer.hpp"
#include "daemon/instance.hpp"
#include "daemon/jobfacts.hpp"
#include "daemon/joblock.hpp"
#include "daemon/leftovers.hpp"
#include "daemon/jobtable.hpp"
#include "daemon/queues.hpp"
#include "daemon/sender.hpp"
#include "daemon/status.hpp"
#include "daemon/wakeup.hpp"
#include "spool/history.hpp"
#include "spool/hold.hpp"
#include "spool/jobcheck.hpp"
#include "spool/printers.hpp"
#include "spool/spool.hpp"
#include "spool/spoolfile.hpp"
#include "spool/waiting.hpp"

namespace vprint {

namespace {

inline constexpr char kMsgInvalidControlFile[] = "Error: invalid VPrintD control file for %s\n";
inline constexpr char kIdleAtStart[] = "idle";
// What the status file shows while a failed job waits for its next attempt:
// the reason, then this line with the pause in seconds.
inline constexpr char kMsgStatusWillRetry[] = "will try again in %g seconds\n";
inline constexpr char kMsgSenderSignalled[] = "ERROR: the sender was ended by signal %d\n";
inline constexpr char kMsgSenderNoDelivery[] = "ERROR: the sender ended without delivering the job\n";
inline constexpr char kMsgNoSender[] = "ERROR: no sender process could be started\n";
inline constexpr char kMsgDeliveryFailed[] = "ERROR: delivery failed\n";
// A job that can never be sent is moved aside under this prefix: out of the
// queue, kept for the administrator, and never touched by the clean-up.
inline constexpr char kSetAsidePrefix[] = ".invalid.";
// The pause before the next attempt after a failed one: 30 seconds,
// doubling with every further failure, at most 10 minutes.
inline constexpr double kFirstRetrySeconds = 30;
inline constexpr double kLongestRetrySeconds = 600;
inline constexpr char kReasonSentElsewhere[] = "another sender is delivering it; its printer waits";
inline constexpr char kMsgSkippedControlFile[] = "skips control file of %s %s: %s";
// A skipped entry is named again at most this often while it stays.
inline constexpr double kReportIntervalSeconds = 3600;
// Skipped entries remembered at most; any user can make entries, so the
// memory of them must not grow with what they make.
inline constexpr size_t kMostReported = 4096;

std::vector<PrinterEntry> gPrinterEntries;  // the printer list, read again at the start of each pass
bool gPrinterListRead = false;              // the list could be read in this pass
std::unordered_map<std::string, int64_t> gReported;  // "path\nreason" -> when it was reported (NowMillis)
int64_t gOverflowReportedMs = 0;  // when the bound of gReported was last reported
bool gPrunedThisPass = false;     // gReported was looked over for entries to forget in this pass
bool gListFailureReported = false;          // the unreadable list was reported

// The administrator's printer list decides where jobs of each spool
// directory go; it is read afresh every pass so edits take effect.
void ReadPrinterList() {
  gPrinterListRead = ReadPrinterEntries(PrinterListPath(), gPrinterEntries);
  if (!gPrinterListRead && !gListFailureReported) std::fputs(kMsgCantOpenPrinterList, stderr);
  gListFailureReported = !gPrinterListRead;
}

std::string OwnerOf(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return "an unknown user";
  passwd* user = getpwuid(info.st_uid);
  return user ? "user " + std::string(user->pw_name) + " (" + std::to_string(info.st_uid) + ")"
              : "user " + std::to_string(info.st_uid);
}

// Keeps the memory of reported entries bounded: entries whose file is gone
// and entries reported longer ago than the interval are forgotten. False
// when there is still no room.
bool MakeRoomToReport() {
  if (gReported.size() < kMostReported) return true;
  int64_t now = NowMillis();
  if (gPrunedThisPass) return false;  // one look over all of them per pass at most
  gPrunedThisPass = true;
  for (auto at = gReported.begin(); at != gReported.end();) {
    struct stat info;
    std::string path = at->first.substr(0, at->first.find('\n'));
    bool stale = now - at->second >= ScaledMillis(kReportIntervalSeconds) || lstat(path.c_str(), &info) != 0;
    at = stale ? gReported.erase(at) : std::next(at);
  }
  return gReported.size() < kMostReported;
}

// A control file that cannot be taken now is named with its owner once per
// interval, not every pass.
void ReportSkipped(const std::string& path, const std::string& reason) {
  std::string key = path + '\n' + reason;
  int64_t now = NowMillis();
  auto known = gReported.find(key);
  if (known != gReported.end() && now - known->second < ScaledMillis(kReportIntervalSeconds)) return;
  if (!MakeRoomToReport()) {
    // Beyond the bound, one line per interval stands for all further ones.
    if (gOverflowReportedMs == 0 || now - gOverflowReportedMs >= ScaledMillis(kReportIntervalSeconds)) {
      DaemonLog("more than %zu spool entries cannot be taken; further ones are not named", kMostReported);
      gOverflowReportedMs = now;
    }
    return;
  }
  gReported[key] = now;
  DaemonLog(kMsgSkippedControlFile, OwnerOf(path).c_str(), path.c_str(), reason.c_str());
}

// Calls visit with every name of a directory list (" . .. a b ") that does
// not begin with a dot; stops early when visit returns false.
template <class Visit>
void ForEachJobEntry(const char* listing, Visit visit) {
  for (std::string_view entry : SplitWords(listing, " ")) {
    std::string name(entry);
    if (name[0] != '.' && !visit(name)) return;
  }
}

// A job's data file is written and its control file put in place within
// moments; a data file younger than this may still get its control file.
inline constexpr double kOrphanAgeSeconds = 600;

bool IsYoung(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return false;
  return std::time(nullptr) - info.st_mtime < std::max(1L, ScaledMillis(kOrphanAgeSeconds) / 1000);
}

bool IsHalfOfCompleteJob(const std::string& name, const std::unordered_set<std::string_view>& names) {
  if (name[0] != 'C' && name[0] != 'D') return false;
  std::string partner = (name[0] == 'C' ? "D" : "C") + name.substr(1);
  return names.count(partner) != 0;
}

double RetryPauseSeconds(int attempts) {
  double seconds = kFirstRetrySeconds;
  for (int i = 1; i < attempts && seconds < kLongestRetrySeconds; ++i) seconds *= 2;
  return std::min(seconds, kLongestRetrySeconds);
}

// The task waits (Pid 0) for its next attempt; the status file shows why and
// when.
void ScheduleRetry(PrintLink* record, std::string reason) {
  record->Pid = 0;
  ++record->Attempts;
  double seconds = RetryPauseSeconds(record->Attempts);
  record->RetryAtMs = NowMillis() + ScaledMillis(seconds);
  if (reason.empty()) reason = kMsgDeliveryFailed;
  if (reason.back() != '\n') reason += '\n';
  char pause[96];
  std::snprintf(pause, sizeof pause, kMsgStatusWillRetry, seconds * TimeScale());
  std::string status = reason + pause;
  std::string statusPath = StatusFilePath(record->szPrinterDir);
  WriteStatusText(statusPath.c_str(), status.data(), status.size());
  std::replace(reason.begin(), reason.end(), '\n', ' ');
  DaemonLog("%s/%s: attempt %d failed: %swill try again in %g seconds", record->szPrinterDir,
            record->szCtrlFile, record->Attempts, reason.c_str(), seconds * TimeScale());
}

void StartSender(PrintLink* record) {
  CancelIdle(record->szPrinterDir);
  NoteAttempt(record->szPrinterDir, record->szCtrlFile);
  if (PrintFile(record) == 0) ScheduleRetry(record, kMsgNoSender);
}

// A job that names no known way of delivery: both files are moved aside
// under a dot name, where neither the queue nor the clean-up sees them.
void SetAsideJob(const std::string& printerDir, const char* ctrlFile, const char* dataFile,
                 const char* printerName) {
  std::fprintf(stderr, kMsgInvalidControlFile, printerName);
  for (const char* name : {dataFile, ctrlFile}) {
    std::string from = printerDir + "/" + name;
    std::string to = printerDir + "/" + kSetAsidePrefix + name;
    rename(from.c_str(), to.c_str());
  }
}

std::string BaseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// Starts the checked job's task. The job's lock is taken first, on the
// data file descriptor the check opened, and the task's senders inherit it:
// a job that a sender holds already (one left behind by a daemon that is
// gone, or another daemon's) is not sent a second time, and its printer
// waits until that sender is done.
void StartTask(const std::string& printerDir, const std::string& ctrlFile, JobCheck& check) {
  if (FindPrintLink(&JobList, printerDir.c_str(), 0)) return;  // one job per printer at a time
  const ControlRecord& control = check.control;
  if (LookUpConnType(control.connection.c_str()) == ConnKind::kUnknown) {
    SetAsideJob(printerDir, ctrlFile.c_str(), control.dataFile.c_str(), BaseName(printerDir).c_str());
    return;
  }
  if (!LockJob(check.data.get())) {
    ReportSkipped(printerDir + "/" + ctrlFile, kReasonSentElsewhere);
    return;
  }
  PrintLink* record = AddJob(printerDir.c_str(), control.printer.c_str(), ctrlFile.c_str(),
                             control.dataFile.c_str(), control.connection.c_str(), &check.identity);
  if (!record) return;  // the descriptor, and with it the lock, goes with the check
  check.data.Release();  // the record owns it now
  RememberJob(printerDir, ctrlFile, control);
  StartSender(record);
}

// Takes the oldest control file of the directory that is ready to be sent.
// Invalid ones are reported and removed on the way (only the control file: a
// data file it names may be someone else's); ones that cannot be taken now
// are reported once and stay, and never hold up the jobs behind them.
// Looks at the jobs in queue order, from the head of the printer's queue in
// memory; false when none could be started.
bool PickUpFrom(const std::string& printerDir, const char* printerName, const std::vector<std::string>& jobs) {
  for (const std::string& job : jobs) {
    const std::string name = "C" + job;
    if (IsHeld(printerDir, name)) continue;
    JobCheck check = CheckJob(printerDir, name, gPrinterEntries, gPrinterListRead);
    if (check.verdict == JobVerdict::kSkipped && check.reason == SpoolFileFaultText(SpoolFileFault::kMissing)) {
      DropQueuedJob(printerDir, job);  // removed meanwhile: its event is on its way
      continue;
    }
    if (check.unlisted) {
      // The list was read when the pass began. A printer added since then
      // may already have its first job here: the list as it is now decides.
      ReadPrinterList();
      check = CheckJob(printerDir, name, gPrinterEntries, gPrinterListRead);
    }
    if (check.verdict == JobVerdict::kReady) {
      StartTask(printerDir, name, check);
      return true;
    }
    std::string path = printerDir + "/" + name;
    if (check.unlisted) {
      // Never sent and never removed: the list may be half-written this
      // moment, and the job goes out once it names the printer again.
      ReportSkipped(path, kWaitUnlisted);
      continue;
    }
    if (check.verdict == JobVerdict::kSkipped) {
      ReportSkipped(path, check.reason);
      continue;
    }
    std::fprintf(stderr, kMsgInvalidControlFile, printerName);
    RecordJobEnd(printerDir, name, kOutcomeInvalid, 0, check.reason, "", &check.control);
    RemoveSpoolFile(path);
    DropQueuedJob(printerDir, job);
  }
  return false;
}

// Starts the printer's oldest job that is ready to be sent. Invalid ones are
// reported and removed on the way (only the control file: a data file it
// names may be someone else's); ones that cannot be taken now are reported
// and stay, and never hold up the jobs behind them. The head of the queue
// is looked at first; the whole queue only when none of it can go.
void PickUpJob(const std::string& printerDir, const char* printerName) {
  constexpr size_t kHead = 16;
  if (QueueLength(printerDir) == 0) return;                    // the common case
  if (FindPrintLink(&JobList, printerDir.c_str(), 0)) return;  // its job is in progress
  if (PickUpFrom(printerDir, printerName, QueuedJobs(printerDir, kHead))) return;
  if (QueueLength(printerDir) > kHead) PickUpFrom(printerDir, printerName, QueuedJobs(printerDir, SIZE_MAX));
}

// Removes the hold markers whose job is gone (removed while it was held).
void DropOrphanMarkers(const std::string& printerDir, const char* listing) {
  const std::string prefix = std::string(" ") + kHeldMarkerPrefix;
  if (!std::strstr(listing, prefix.c_str())) return;
  for (std::string_view entry : SplitWords(listing, " ")) {
    if (!entry.starts_with(kHeldMarkerPrefix)) continue;
    std::string ctrlName(entry.substr(sizeof kHeldMarkerPrefix - 1));
    if (!FindToken(ctrlName.c_str(), listing) && IsHeld(printerDir, ctrlName))
      RemoveSpoolFile(HeldMarkerPath(printerDir, ctrlName));
  }
}

// Brings the printer's queue in memory up to date: from the names that
// changed since the last pass when the directory is watched, else (and as
// the fallback now and then) from a full listing. False when the directory
// cannot be read.
bool UpdateQueue(const std::string& printerDir, bool firstPass, bool eventsLost) {
  WatchSpoolDirectory(printerDir);  // before the listing, so no change falls between
  if (!firstPass && !eventsLost && !QueueNeedsListing(printerDir, IsWatched(printerDir))) {
    for (const std::string& name : TakeChangedNames(printerDir)) NoteQueueEntry(printerDir, name);
    return true;
  }
  TakeChangedNames(printerDir);  // the listing sees them all
  PoolStr listing(GetDirFileList(printerDir.c_str()));
  if (!listing) return false;
  if (firstPass) {
    std::string statusPath = StatusFilePath(printerDir);
    WriteStatusText(statusPath.c_str(), kIdleAtStart, sizeof kIdleAtStart - 1);
    CleanUpPrinterDir(printerDir.c_str(), listing.get());
    listing.reset(GetDirFileList(printerDir.c_str()));
    if (!listing) return false;
  } else if (!FindToken(kStatusFileName, listing.get())) {
    // A printer directory added while the daemon runs gets its status file
    // now, before any user can plant one under the name.
    std::string statusPath = StatusFilePath(printerDir);
    WriteStatusText(statusPath.c_str(), kIdleAtStart, sizeof kIdleAtStart - 1);
  }
  DropOrphanMarkers(printerDir, listing.get());
  FillQueue(printerDir, QueuedJobNames(listing.get()));
  return true;
}

void ScanPrinter(const std::string& productDir, const char* printerName, bool firstPass, bool eventsLost) {
  std::string printerDir = productDir + "/" + printerName;
  if (!UpdateQueue(printerDir, firstPass, eventsLost)) return;
  RemoveLeftoversWhenDue(printerDir);
  PickUpJob(printerDir, printerName);
}

void ScanProduct(const std::string& productDir, bool firstPass, bool eventsLost) {
  PoolStr printers(GetDirFileList(productDir.c_str()));
  if (!printers) return;
  WatchSpoolDirectory(productDir);
  ForEachJobEntry(printers.get(), [&](const std::string& printer) {
    ScanPrinter(productDir, printer.c_str(), firstPass, eventsLost);
    return true;
  });
}

// The last text the sender left in the status file: its reason for failing.
std::string SenderLastText(const PrintLink* record) {
  return ReadStatusText(record->szPrinterDir);
}

std::string FailureReason(const PrintLink* record, bool exited, int status) {
  char text[128];
  if (!exited && WIFSIGNALED(status)) {
    std::snprintf(text, sizeof text, kMsgSenderSignalled, WTERMSIG(status));
    return text;
  }
  if (exited && WEXITSTATUS(status) == kSenderDelivered) return kMsgSenderNoDelivery;
  return SenderLastText(record);
}

// A task whose job is gone (sent, or removed by its owner) ends at once, so
// the printer's next job can start; the last status text (a delivered job's
// "done" with the printer's replies) stays until that job's first status,
// or until "idle" follows when nothing waits.
void EndGoneTask(PrintLink* record, bool delivered) {
  std::string dir = record->szPrinterDir;
  if (delivered) {
    RecordJobEnd(dir, record->szCtrlFile, kOutcomeDelivered, record->Attempts + 1, "", SenderLastText(record));
  } else {
    ForgetJob(dir);
  }
  DropTask(record);
  ShowIdleLater(dir);
}

// A task between attempts: released when its job was removed meanwhile,
// started again once its pause is over.
void RetryWhenDue(PrintLink* record) {
  if (!JobStillQueued(record)) {
    EndGoneTask(record, false);
  } else if (NowMillis() >= record->RetryAtMs) {
    StartSender(record);
  }
}

// The queue of the printer list entry that sends the task's jobs, for its
// settings; "" when no entry does.
std::string QueueOf(const PrintLink* record) {
  for (int look = 0; look < 2; ++look) {
    for (const PrinterEntry& entry : gPrinterEntries)
      if (entry.printerName == record->szPrinter && LookUpConnType(entry.connType.c_str()) == record->ConnType &&
          EntryServesDir(entry, record->szPrinterDir))
        return entry.queue;
    ReadPrinterList();  // the entry may be newer than the list of this pass
  }
  return "";
}

// A job that failed the set number of times in a row after reaching its
// printer leaves the queue: it is held (kept, out of the queue, until the
// administrator releases it) and the printer's next job goes on. False when
// the job is not held.
bool HoldWhenFailedTooOften(PrintLink* record, const std::string& reason) {
  JobFacts& facts = FactsOf(record->szPrinterDir, record->szCtrlFile);
  ++facts.reachedFailures;
  int limit = HoldAfterAttempts(QueueOf(record).c_str());
  if (facts.reachedFailures < limit) return false;
  std::string dir = record->szPrinterDir;
  HoldInfo info{facts.reachedFailures, reason};
  while (!info.reason.empty() && info.reason.back() == '\n') info.reason.pop_back();
  if (!HoldJob(dir, record->szCtrlFile, info.attempts, info.reason)) return false;
  std::string text = HeldStatusText(info) + "\n";
  WriteStatusText(StatusFilePath(dir).c_str(), text.data(), text.size());
  std::string logged = info.reason;
  std::replace(logged.begin(), logged.end(), '\n', ' ');
  DaemonLog("%s/%s: held after %d failed attempts: %s", dir.c_str(), record->szCtrlFile, info.attempts,
            logged.c_str());
  RecordJobEnd(dir, record->szCtrlFile, kOutcomeHeld, record->Attempts + 1, info.reason, "");
  DropTask(record);
  return true;
}

// Looks at one task's sender without waiting. Only a sender that has ended
// is reaped (a stopped one is still at work). A job whose control file is
// gone was delivered (the sender removed it) or removed by its owner: the
// task ends. Every other end keeps the job for a later attempt, except a
// job that names no known delivery, which is set aside.
void ReapTask(PrintLink* record) {
  if (record->Pid <= 0) return RetryWhenDue(record);
  int status = 0;
  pid_t ended = waitpid(record->Pid, &status, WNOHANG);
  if (ended == 0 || (ended < 0 && errno == EINTR)) return;  // still running
  bool exited = ended == record->Pid && WIFEXITED(status);
  if (!JobStillQueued(record)) return EndGoneTask(record, exited && WEXITSTATUS(status) == kSenderDelivered);
  if (exited && WEXITSTATUS(status) == kSenderInvalidJob) {
    RecordJobEnd(record->szPrinterDir, record->szCtrlFile, kOutcomeInvalid, record->Attempts + 1,
                 "no known way of delivery", "");
    SetAsideJob(record->szPrinterDir, record->szCtrlFile, record->szDataFile,
                BaseName(record->szPrinterDir).c_str());
    return FreeDeliveredTask(record, "");
  }
  std::string reason = FailureReason(record, exited, ended == record->Pid ? status : 0);
  if (exited && WEXITSTATUS(status) == kSenderRetryReached && HoldWhenFailedTooOften(record, reason))
    return;
  ScheduleRetry(record, reason);
}

}  // namespace

size_t RememberedSkippedEntries() {
  return gReported.size();
}

void ScanSpoolTree(bool firstPass) {
  gPrunedThisPass = false;
  CollectDirEvents();
  bool eventsLost = TakeEventsLost();
  ReadPrinterList();
  std::string root = SpoolRoot();
  PoolStr products(GetDirFileList(root.c_str()));
  if (!products) return;
  WatchSpoolDirectory(root);
  ForEachJobEntry(products.get(), [&](const std::string& product) {
    if (FindToken(product.c_str(), Products)) ScanProduct(root + "/" + product, firstPass, eventsLost);
    return true;
  });
}

void CleanUpPrinterDir(const char* printerDir, const char* listing) {
  std::vector<std::string_view> words = SplitWords(listing, " ");
  const std::unordered_set<std::string_view> names(words.begin(), words.end());  // one look-up per partner
  ForEachJobEntry(listing, [&](const std::string& name) {
    if (IsHalfOfCompleteJob(name, names)) return true;
    // A data file that a front end is still writing has no control file yet,
    // and neither has one whose writer has closed it and is about to put the
    // control file in place: only data files older than that are left over.
    std::string path = std::string(printerDir) + "/" + name;
    if (name[0] == 'D' && IsYoung(path)) return true;
    RemoveLeftoverAtStartUp(printerDir, name);
    return true;
  });
}

bool PrinterBusy(const std::string& printerDir) {
  return FindPrintLink(&JobList, printerDir.c_str(), 0) != nullptr;
}

long MillisUntilNextRetry() {
  long soonest = MillisUntilIdleDue();
  int64_t now = NowMillis();
  for (PrintLink* record = JobList.pHead; record; record = record->pNext) {
    if (record->Pid > 0) continue;
    long left = static_cast<long>(std::max<int64_t>(0, record->RetryAtMs - now));
    if (soonest < 0 || left < soonest) soonest = left;
  }
  return soonest;
}

void ProcessCompletedOrDeadTasks() {
  for (PrintLink* record = JobList.pHead; record;) {
    PrintLink* next = record->pNext;  // taken first: the record may be released
    ReapTask(record);
    record = next;
  }
  ShowDueIdle(PrinterBusy);
}

}  // namespace vprint
