// The per-program log "<pLogPath>/<my_name>.log". It holds the current run
// only: the first message of a run truncates it. A log that cannot be opened
// is reported once on the standard error stream and the process then runs
// without one.
#include "common/logfile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/errors.hpp"
#include "common/vprintbase.hpp"

namespace vprint {

namespace {

std::string pLogPath = ".";   // directory of the log file
FILE* pLog = nullptr;         // the log once it is open
bool flLogOpenError = false;  // opening failed: log nothing more

std::string LogFileName() {
  return std::string(my_name()) + ".log";
}

// Opens the log without following a symbolic link and takes it only when it
// is a plain file of this user with no second name: in a shared directory
// such as /tmp another user could otherwise plant a link, or a file of his
// own, and have the log written wherever he likes. A new log is readable and
// writable for everybody, except for root, whose log only root may read.
FILE* OpenOwnLog(const std::string& path) {
  const bool root = geteuid() == 0;
  const mode_t mode = root ? 0600 : 0666;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() || info.st_nlink != 1 ||
      fchmod(fd, mode) != 0 || ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "w");
  if (!file) close(fd);
  return file;
}

void OpenLog() {
  std::string path = pLogPath + "/" + LogFileName();
  pLog = OpenOwnLog(path);
  if (pLog) return;
  std::fprintf(stderr, kMsgCouldntOpen, path.c_str());
  flLogOpenError = true;
}

}  // namespace

void SetLogPath(const char* directory) {
  pLogPath = directory ? directory : ".";
}

const char* GetLogPath() {
  return pLogPath.c_str();
}

void PutLogMsg(const char* format, ...) {
  if (!pLog && !flLogOpenError) OpenLog();
  if (flLogOpenError || !pLog) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(pLog, format, args);
  va_end(args);
  std::fflush(pLog);
}

// Closes the log and forgets any failed attempt: a later message starts a
// new log (truncating it again).
void CloseLogFile() {
  if (pLog) std::fclose(pLog);
  pLog = nullptr;
  flLogOpenError = false;
}

}  // namespace vprint
