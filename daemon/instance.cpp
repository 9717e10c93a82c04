#include "daemon/instance.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/uniquefd.hpp"
#include "daemon/processes.hpp"
#include "daemon/takeover.hpp"
#include "spool/spool.hpp"

namespace vprint {

namespace {

inline constexpr char kLockFileName[] = "/.VPrintD.lock";
inline constexpr char kLogFileName[] = "/VPrintD.log";
inline constexpr char kOldLogSuffix[] = ".old";
inline constexpr int kLockRounds = 5;  // replacing races with other starters are retried this often

UniqueFd daemonLock;  // the held single-instance lock, or none

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void MakeSpoolRoot(const std::string& root) {
  for (size_t slash = root.find('/', 1);; slash = root.find('/', slash + 1)) {
    mkdir(root.substr(0, slash).c_str(), 0755);
    if (slash == std::string::npos) return;
  }
}

UniqueFd OpenLockFile(const std::string& path, bool create) {
  int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
  UniqueFd fd(open(path.c_str(), flags, 0644));
  struct stat info;
  if (fd.valid() && (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))) return UniqueFd();
  if (fd.valid() && create) fchmod(fd.get(), 0644);
  return fd;
}

// The process ids /proc/locks names as holders of a lock on this file.
std::vector<long> LockHolders(const struct stat& file) {
  std::vector<long> holders;
  std::ifstream locks("/proc/locks");
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%lu", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long>(file.st_ino));
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number, kind, advisory, access, pid, where;
    words >> number >> kind;
    if (kind == "->") continue;  // a waiter, not a holder
    words >> advisory >> access >> pid >> where;
    if (where == wanted) holders.push_back(std::atol(pid.c_str()));
  }
  return holders;
}

// The lock file still is the one the descriptor locked (no one replaced it
// between the open and the lock).
bool StillInPlace(int fd, const std::string& path) {
  struct stat locked, named;
  return fstat(fd, &locked) == 0 && stat(path.c_str(), &named) == 0 && SameFile(locked, named);
}

int TryLockRound(const std::string& path, bool root) {
  UniqueFd fd = OpenLockFile(path, root);
  if (!fd.valid() && !root && errno == ENOENT) fd = OpenLockFile(path, true);
  if (!fd.valid()) return kLockUnavailable;
  struct stat file;
  if (fstat(fd.get(), &file) != 0) return kLockUnavailable;
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (!root || RootsDaemonHoldsLock(file)) return kLockHeld;
    // Held by anything but root's daemon: root takes over. The holder is
    // ended when it is named like the daemon, and a new lock file is put
    // in place for the next round in any case.
    EndOtherDaemons(file);
    unlink(path.c_str());
    return kLockUnavailable - 1;
  }
  if (!StillInPlace(fd.get(), path)) return kLockUnavailable - 1;
  daemonLock = std::move(fd);
  // A user's daemon that serves without the lock gives way by itself at its
  // next pass; root ends it now.
  if (root) EndOtherDaemons(file);
  return kLockTaken;
}

std::string LogPath() {
  return SpoolRoot() + kLogFileName;
}

int OpenLog() {
  // The log names every user's jobs and the reasons they failed: it is for
  // the daemon's user alone (also a log left readable by an older version).
  int fd = open(LogPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  struct stat info;
  if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd);
    return -1;
  }
  if (info.st_uid == geteuid() && (info.st_mode & 07777) != 0600) fchmod(fd, 0600);
  return fd;
}

void UseAsOutput(int fd) {
  std::fflush(nullptr);
  dup2(fd, STDOUT_FILENO);
  dup2(fd, STDERR_FILENO);
}

}  // namespace

bool AnotherDaemonServes() {
  if (geteuid() == 0) return RootsDaemonServes();  // root gives way to no one else
  bool found = false;
  ForEachNamedProcess(kDaemonProgramName, [&](const ProcessInfo& info) {
    if (info.session == info.pid) found = true;
  });
  return found;
}

int TakeDaemonLock() {
  if (daemonLock.valid()) return kLockTaken;
  bool root = geteuid() == 0;
  std::string root_dir = SpoolRoot();
  if (root) MakeSpoolRoot(root_dir);
  std::string path = root_dir + kLockFileName;
  for (int round = 0; round < kLockRounds; ++round) {
    int result = TryLockRound(path, root);
    if (result >= kLockUnavailable) return result;
  }
  return kLockHeld;
}

void PlaceDaemonLockFile() {
  if (geteuid() != 0) return;
  std::string root_dir = SpoolRoot();
  MakeSpoolRoot(root_dir);
  OpenLockFile(root_dir + kLockFileName, true);  // closed at once: it is only put in place
}

bool DaemonLockInUse() {
  UniqueFd fd = OpenLockFile(SpoolRoot() + kLockFileName, false);
  struct stat file;
  return fd.valid() && fstat(fd.get(), &file) == 0 && !LockHolders(file).empty();
}

bool DaemonLockHeld() {
  return daemonLock.valid();
}

void ReleaseDaemonLock() {
  daemonLock.Reset();
}

void DetachFromStarter() {
  UniqueFd null(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null.valid()) dup2(null.get(), STDIN_FILENO);
  UniqueFd log(OpenLog());
  UseAsOutput(log.valid() ? log.get() : null.get());
  setvbuf(stdout, nullptr, _IOLBF, 0);
  setsid();  // last: a process leading its session is a daemon ready to serve
}

void KeepLogBounded() {
  struct stat info;
  if (fstat(STDERR_FILENO, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= kLogLimitBytes) return;
  std::string path = LogPath();
  struct stat named;
  if (stat(path.c_str(), &named) != 0 || !SameFile(info, named)) return;  // not our log
  if (rename(path.c_str(), (path + kOldLogSuffix).c_str()) != 0) return;
  UniqueFd log(OpenLog());
  if (log.valid()) UseAsOutput(log.get());
}

void DaemonLog(const char* format, ...) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local;
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", localtime_r(&now, &local));
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "%s VPrintD[%ld]: %s\n", stamp, static_cast<long>(getpid()), text);
}

}  // namespace vprint
