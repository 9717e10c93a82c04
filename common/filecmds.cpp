// File helpers that run commands (whoami, mkdir, touch, chmod, chown,
// chgrp, rm): they sit above the command runner, which itself lists
// directories through files.
#include "common/filecmds.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/cmdrun.hpp"
#include "common/files.hpp"
#include "common/pool.hpp"

namespace vprint {

namespace {

constexpr int kUserNameSize = 256;

bool HasText(const char* text) {
  return text && *text;
}

}  // namespace

// Runs the resolved whoami row and keeps its first output line as a pool string. It returns null
// when the row is unresolved, popen fails, or the line is missing or empty.
char* GetUserName() {
  PoolStr command(GetCmd(kCmdWhoami));
  if (!command) return nullptr;
  // Pending output of this process is written before the child starts, as the command runner does
  // before its own popen calls.
  std::fflush(nullptr);
  FILE* pipe = popen(command.get(), "r");
  if (!pipe) return nullptr;
  char name[kUserNameSize];
  bool read = std::fgets(name, sizeof name, pipe) != nullptr;
  pclose(pipe);
  if (!read) return nullptr;
  // The line is cut at its first carriage return or line feed. A line longer than the buffer has
  // no line feed, so its first 255 bytes are kept.
  name[std::strcspn(name, "\r\n")] = '\0';
  return name[0] ? SaveStr("%s", name) : nullptr;
}

// Makes dir with mkdir -p when FindFile does not find it, then runs touch, chmod, chown and chgrp
// in that order on dir/file, or on dir itself when file is empty. Touch comes first so the later
// commands find a file. Each step runs in fatal mode, so any failure is logged and ends the
// process.
void CreateFile(const char* dir, const char* file, const char* mode, const char* owner, const char* group) {
  if (!FindFile(dir, "")) SysCmd(kCmdMkdir, kCmdFatal, "%s", dir);
  std::string target = HasText(file) ? std::string(dir) + "/" + file : std::string(dir);
  if (HasText(file)) SysCmd(kCmdTouch, kCmdFatal, "%s", target.c_str());
  if (HasText(mode)) SysCmd(kCmdChmod, kCmdFatal, "%s %s", mode, target.c_str());
  if (HasText(owner)) SysCmd(kCmdChown, kCmdFatal, "%s %s", owner, target.c_str());
  if (HasText(group)) SysCmd(kCmdChgrp, kCmdFatal, "%s %s", group, target.c_str());
}

// Returns 0 without running anything when path is null or FindFile finds nothing. Otherwise it
// returns the result of rm -rf, with failures logged as warnings.
int DeleteFile(const char* path, const char* name) {
  if (!path || !FindFile(path, name)) return 0;
  std::string target = HasText(name) ? std::string(path) + "/" + name : std::string(path);
  return SysCmd(kCmdRmRecursive, kCmdWarning, "%s", target.c_str());
}

}  // namespace vprint
