#include "setup/platform.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/errors.hpp"
#include "common/logfile.hpp"
#include "menu/menuscreen.hpp"
#include "common/textfile.hpp"
#include "setup/setuptexts.hpp"

namespace vprint {

void UseDirectCommands() {
  // A raw command line switches the runner's pipe mode off for the rest of
  // the run; ":" does nothing else.
  SysCmd(kCmdRaw, kCmdQuiet, ":");
}

void ChangeDir(const std::string& directory) {
  if (chdir(directory.c_str()) != 0) SysError("chdir %s", directory.c_str());
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) SysError("getcwd");
  return std::string(cwd) + "/" + path;
}

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) SysError("mkdir %s", path.c_str());
}

void WriteTextFile(const std::string& path, const char* text) {
  FILE* file = OpenFile(nullptr, path.c_str(), "wt", kLevelWarning);
  if (!file) return;
  std::fputs(text, file);
  std::fclose(file);
}

void WaitForEnter() {
  std::fflush(stdout);
  ReadAnswerLine();
}

void ExitCommandFailed() {
  std::fflush(stdout);
  ErrorMsg(kLevelFatal, 1, kMsgCommandFailed, GetLogPath(), my_name());
  std::exit(1);
}

}  // namespace vprint
