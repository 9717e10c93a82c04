#include "daemon/control.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/uniquefd.hpp"
#include "daemon/jobfacts.hpp"
#include "daemon/jobtable.hpp"
#include "spool/controlclient.hpp"
#include "spool/history.hpp"
#include "spool/hold.hpp"
#include "spool/jobrights.hpp"
#include "spool/printers.hpp"
#include "spool/spool.hpp"
#include "spool/spoolfile.hpp"

namespace vprint {

namespace {

// A connection whose request line has not fully arrived yet.
struct PendingRequest {
  UniqueFd fd;
  uid_t caller = 0;      // from the kernel when accepted
  std::string line;      // what arrived so far
  int64_t acceptedAtMs;  // NowMillis when accepted
};

inline constexpr int64_t kRequestLifeMs = 2000;  // a silent client is dropped after this
inline constexpr int kAnswerSendSeconds = 1;     // a client that does not read its answer is dropped

UniqueFd listenFd;                    // the control socket, or none
std::vector<PendingRequest> pending;  // accepted connections, oldest first

// Who asks, as the request handling sees it.
struct Caller {
  uid_t uid = 0;
  bool isRoot = false;
  std::string name;  // from the password database; empty when the id has none
};

Caller CallerOf(uid_t uid) {
  Caller caller;
  caller.uid = uid;
  caller.isRoot = uid == 0;
  passwd entry{}, *found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) caller.name = found->pw_name;
  return caller;
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t start = line.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t\r", start);
    if (end == std::string_view::npos) end = line.size();
    words.emplace_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

// The spool directories of a queue of the printer list: its own (the one the
// queue tools show) and the one the front end queues into, when different.
std::vector<std::string> QueueDirs(const std::string& queue) {
  std::vector<PrinterEntry> entries;
  ReadPrinterEntries(PrinterListPath(), entries);
  for (const PrinterEntry& entry : entries) {
    if (entry.queue != queue) continue;
    std::vector<std::string> dirs = {SpoolPathOf(entry.ppdFile.c_str(), entry.printerPath.c_str()).get()};
    std::string frontEndDir = PrinterSpoolDir(entry.printerPath);
    if (frontEndDir != dirs.front()) dirs.push_back(frontEndDir);
    return dirs;
  }
  return {};
}

std::string Answer(const std::vector<std::string>& lines) {
  std::string text = std::string(kControlOk) + "\n";
  for (const std::string& line : lines) text += line + "\n";
  return text + kControlEnd + "\n";
}

std::string Refusal(const char* reason) {
  return std::string(kControlError) + " " + reason + "\n" + kControlEnd + "\n";
}

// The sender that is sending the job of ctrlName in printerDir ends: its
// connection to the printer closes with it. The task is released when the
// daemon next looks at its tasks, since the control file is gone.
void StopSenderOf(const std::string& printerDir, const std::string& ctrlName) {
  PrintLink* record = FindPrintLink(&JobList, printerDir.c_str(), 0);
  if (record && record->Pid > 0 && ctrlName == record->szCtrlFile) kill(record->Pid, SIGTERM);
}

enum class Removal { kRemoved, kNoSuchJob, kNotOwner, kFailed };

// The removal in the queue's history, under the name of the user who asked.
// The job in progress has its facts with the daemon (title, first attempt,
// attempts so far); any other job is described from its files as they were.
void RecordRemoval(const std::string& printerDir, const std::string& job, const ControlRecord& control,
                   const struct stat& ctrlInfo, uint64_t bytes, const Caller& caller) {
  const std::string reason =
      "removed by " + (caller.name.empty() ? "uid " + std::to_string(caller.uid) : caller.name);
  const PrintLink* record = FindPrintLink(&JobList, printerDir.c_str(), 0);
  if (record && ("C" + job) == record->szCtrlFile) {
    int attempts = record->Attempts + (record->Pid > 0 ? 1 : 0);
    return RecordJobEnd(printerDir, record->szCtrlFile, kOutcomeRemoved, attempts, reason, "", &control);
  }
  HistoryEntry entry;
  entry.queued = ctrlInfo.st_ctim.tv_sec;
  entry.queuedNanos = ctrlInfo.st_ctim.tv_nsec;
  entry.finished = std::time(nullptr);
  entry.owner = control.owner;
  entry.job = job;
  entry.title = TitleOf(control);
  entry.bytes = bytes;
  entry.outcome = kOutcomeRemoved;
  entry.reason = reason;
  AppendHistory(printerDir, entry);
}

// True while path is still the file that info describes.
bool SameFile(const std::string& path, const struct stat& info) {
  struct stat now;
  return lstat(path.c_str(), &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino;
}

// Removes one job of printerDir for caller. The data file goes with it only
// when it belongs to the control file's writer, as every job's does, so a
// control file cannot be used to take another user's data file along.
Removal RemoveJob(const std::string& printerDir, const std::string& job, const Caller& caller) {
  const std::string ctrlPath = printerDir + "/C" + job, dataPath = printerDir + "/D" + job;
  std::string text;
  struct stat ctrlInfo {};
  if (!IsPlainJobName(job) || !ReadSpoolFile(ctrlPath, 4095, text, nullptr, &ctrlInfo))
    return Removal::kNoSuchJob;
  ControlRecord control;
  ParseControlText(text, control);
  if (!MayRemoveJob(caller.isRoot, caller.name, control.owner)) return Removal::kNotOwner;
  struct stat dataInfo {};
  bool dataIsJobs = lstat(dataPath.c_str(), &dataInfo) == 0 && S_ISREG(dataInfo.st_mode) &&
                    dataInfo.st_uid == ctrlInfo.st_uid;
  if (!SameFile(ctrlPath, ctrlInfo) || unlink(ctrlPath.c_str()) != 0)
    return errno == ENOENT ? Removal::kNoSuchJob : Removal::kFailed;
  if (dataIsJobs && SameFile(dataPath, dataInfo)) unlink(dataPath.c_str());
  StopSenderOf(printerDir, "C" + job);
  ReleaseJob(printerDir, "C" + job);  // a held job's marker goes with it
  RecordRemoval(printerDir, job, control, ctrlInfo, dataIsJobs ? static_cast<uint64_t>(dataInfo.st_size) : 0,
                caller);
  return Removal::kRemoved;
}

// The jobs of a spool directory, in listing order.
std::vector<std::string> JobsIn(const std::string& printerDir) {
  std::vector<std::string> jobs;
  for (const std::string& name : ListSpoolDir(printerDir))
    if (name[0] == 'C' && IsPlainJobName(name.substr(1))) jobs.push_back(name.substr(1));
  return jobs;
}

std::string AnswerRemoveAll(const std::vector<std::string>& dirs, const Caller& caller, bool* changed) {
  std::vector<std::string> removed;
  for (const std::string& dir : dirs)
    for (const std::string& job : JobsIn(dir))
      if (RemoveJob(dir, job, caller) == Removal::kRemoved) removed.push_back(job);
  *changed = !removed.empty();
  return Answer(removed);
}

std::string AnswerRemove(const std::vector<std::string>& dirs, const std::string& job, const Caller& caller,
                         bool* changed) {
  if (job == kControlAllJobs) return AnswerRemoveAll(dirs, caller, changed);
  Removal outcome = Removal::kNoSuchJob;
  for (size_t i = 0; i < dirs.size() && outcome == Removal::kNoSuchJob; ++i)
    outcome = RemoveJob(dirs[i], job, caller);
  switch (outcome) {
    case Removal::kRemoved:
      *changed = true;
      return Answer({job});
    case Removal::kNotOwner:
      return Refusal(kControlNotOwner);
    case Removal::kFailed:
      return Refusal(kControlCannotRemove);
    case Removal::kNoSuchJob:
      break;
  }
  return Refusal(kControlNoSuchJob);
}

// A held job goes back to its place in the queue.
std::string AnswerRelease(const std::vector<std::string>& dirs, const std::string& job, bool* changed) {
  if (!IsPlainJobName(job)) return Refusal(kControlNoSuchJob);
  for (const std::string& dir : dirs) {
    struct stat info;
    if (lstat((dir + "/C" + job).c_str(), &info) != 0) continue;
    if (!ReleaseJob(dir, "C" + job)) return Refusal(kControlNotHeld);
    *changed = true;
    return Answer({job});
  }
  return Refusal(kControlNoSuchJob);
}

std::string AnswerSending(const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) {
    const PrintLink* record = FindPrintLink(&JobList, dir.c_str(), 0);
    if (record && record->Pid > 0 && record->szCtrlFile[0] == 'C') return Answer({record->szCtrlFile + 1});
  }
  return Answer({});
}

// Answers a request that has reached its line end, then closes.
void Respond(PendingRequest& request, bool* changed) {
  bool queueChanged = false;
  std::string answer = AnswerControlRequest(request.line, request.caller, &queueChanged);
  *changed = *changed || queueChanged;
  timeval limit{kAnswerSendSeconds, 0};
  setsockopt(request.fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  int flags = fcntl(request.fd.get(), F_GETFL);
  fcntl(request.fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  std::string_view left = answer;
  const int64_t giveUpAt = NowMillis() + kAnswerSendSeconds * 1000;
  while (!left.empty() && NowMillis() < giveUpAt) {
    ssize_t sent = send(request.fd.get(), left.data(), left.size(), MSG_NOSIGNAL);
    if (sent <= 0) break;
    left.remove_prefix(static_cast<size_t>(sent));
  }
  request.fd.Reset();
}

void AcceptNewConnections() {
  for (;;) {
    UniqueFd fd(accept4(listenFd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.valid()) return;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) continue;
    if (pending.size() >= kControlConnectionsMax) pending.erase(pending.begin());
    pending.push_back({std::move(fd), peer.uid, "", NowMillis()});
  }
}

// Reads what arrived; true when the request is complete (or can never be).
bool ReadRequest(PendingRequest& request) {
  char buffer[512];
  for (;;) {
    ssize_t got = recv(request.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;  // nothing more yet
    if (got == 0) return true;  // the client closed: answer what came
    request.line.append(buffer, static_cast<size_t>(got));
    size_t end = request.line.find('\n');
    if (end != std::string::npos) {
      request.line.resize(end);
      return true;
    }
    if (request.line.size() > kControlRequestMax) return true;
  }
}

}  // namespace

bool OpenControlSocket() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = ControlSocketPath();
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  struct stat old;
  if (lstat(path.c_str(), &old) == 0 && S_ISSOCK(old.st_mode)) unlink(path.c_str());
  // Created with the final mode, so no moment exists in which only some users could connect.
  mode_t mask = umask(0111);
  bool bound = bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  umask(mask);
  if (!bound || listen(fd.get(), SOMAXCONN) != 0) return false;
  listenFd = std::move(fd);
  return true;
}

void CloseControlSocket() {
  listenFd.Reset();
  pending.clear();
}

void AddControlPollFds(std::vector<pollfd>& fds) {
  if (!listenFd.valid()) return;
  fds.push_back({listenFd.get(), POLLIN, 0});
  for (const PendingRequest& request : pending) fds.push_back({request.fd.get(), POLLIN, 0});
}

bool ServeControlRequests() {
  if (!listenFd.valid()) return false;
  AcceptNewConnections();
  bool changed = false;
  const int64_t now = NowMillis();
  for (PendingRequest& request : pending) {
    if (ReadRequest(request))
      Respond(request, &changed);
    else if (now - request.acceptedAtMs > kRequestLifeMs)
      request.fd.Reset();
  }
  std::erase_if(pending, [](const PendingRequest& request) { return !request.fd.valid(); });
  return changed;
}

std::string AnswerControlRequest(std::string_view line, uid_t callerId, bool* changed) {
  bool ignored = false;
  if (!changed) changed = &ignored;
  *changed = false;
  const std::vector<std::string> words = Words(line);
  const std::string verb = words.empty() ? "" : words[0];
  const bool takesJob = verb == kControlRemove || verb == kControlRelease;
  if (words.size() != (takesJob ? 3u : 2u) || (!takesJob && verb != kControlSending))
    return Refusal(kControlBadRequest);
  const std::vector<std::string> dirs = QueueDirs(words[1]);
  if (dirs.empty()) return Refusal(kControlUnknownQueue);
  const Caller caller = CallerOf(callerId);
  if (verb == kControlSending) return AnswerSending(dirs);
  if (verb == kControlRemove) return AnswerRemove(dirs, words[2], caller, changed);
  if (!caller.isRoot) return Refusal(kControlRootOnly);
  return AnswerRelease(dirs, words[2], changed);
}

}  // namespace vprint
