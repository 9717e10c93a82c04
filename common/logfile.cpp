// The per-program log "<pLogPath>/<my_name>.log". It holds the current run
// only: the first message of a run truncates it. A log that cannot be opened
// is reported once on the standard error stream and the process then runs
// without one.
#include "common/logfile.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/vprintbase.hpp"

namespace vprint {

namespace {

std::string pLogPath = ".";   // directory of the log file
FILE* pLog = nullptr;         // the log once it is open
bool flLogOpenError = false;  // opening failed: log nothing more
bool flLogOpening = false;    // set while the log is being created

std::string LogFileName() {
  return std::string(my_name()) + ".log";
}

// Creates a missing log readable and writable for everybody. The commands
// run here log through PutLogMsg too; flLogOpening keeps them out of the log.
void CreateMissingLog() {
  if (FindFile(pLogPath.c_str(), LogFileName().c_str())) return;
  SysCmd(kCmdTouch, kCmdQuiet, "%s/%s.log", pLogPath.c_str(), my_name());
  SysCmd(kCmdChmod, kCmdWarning, "666 %s/%s.log", pLogPath.c_str(), my_name());
}

void OpenLog() {
  flLogOpening = true;
  CreateMissingLog();
  flLogOpening = false;
  std::string path = pLogPath + "/" + LogFileName();
  pLog = std::fopen(path.c_str(), "wt");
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
  if (flLogOpening) return;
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
