/*
 * Wraps the system calls the installer needs: checking directories and creating them below the
 * system root, making paths absolute, writing plain text files, and the exits that end an
 * installation after a failure.
 */
#include "setup/platform.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/errors.hpp"
#include "common/logfile.hpp"
#include "common/seams.hpp"
#include "common/textfile.hpp"
#include "menu/menuscreen.hpp"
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

// "work" with the working directory "/tmp" gives "/tmp/work"; an empty path gives the working
// directory with a trailing "/".
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) SysError("getcwd");
  return std::string(cwd) + "/" + path;
}

void EnsureSystemDirectory(const char* fixedPath) {
  const std::string path = SysPath(fixedPath);
  if (IsDirectory(path)) return;
  // Creates each prefix in turn: "/a", then "/a/b", then the whole path once find returns npos. A
  // part that already exists is accepted; any other mkdir failure stops the loop.
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) break;
    if (at == std::string::npos) break;
  }
  // The result is judged by checking again, so a path that exists as a plain file ends the
  // installation here.
  if (IsDirectory(path)) {
    std::printf(kMsgCreatedDirectory, path.c_str());
    return;
  }
  // Flushed so that everything printed so far appears before the fatal report.
  std::fflush(stdout);
  ErrorMsg(kLevelFatal, 1, kMsgCantCreateDirectory, path.c_str(), std::strerror(errno));
  std::exit(1);
}

void ExitInstallFailed(const std::string& path) {
  std::fflush(stdout);
  ErrorMsg(kLevelFatal, 1, kMsgCantWriteInstalled, path.c_str());
  std::exit(1);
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
