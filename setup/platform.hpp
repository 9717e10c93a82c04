// The installer's layer over the system: changing directories, making the
// work area, waiting for the user at the terminal and running commands of
// the command table whose failure must end the installation.
#pragma once

#include <string>

#include "common/cmdrun.hpp"

namespace vprint {

// Runs every later command of the table directly through the shell, so
// that a command's own exit status reaches the installer.
void UseDirectCommands();

// Changes the working directory; failing that, the process ends (SysError).
void ChangeDir(const std::string& directory);
// True when the path is an existing directory.
bool IsDirectory(const std::string& path);
// The path made absolute against the working directory.
std::string AbsolutePath(const std::string& path);

// Makes sure a fixed system directory (such as the wrapper or boot script
// directory) exists below the system root, creating it with mode 755 when
// it is missing; when that fails the installation ends (status 1).
void EnsureSystemDirectory(const char* fixedPath);
// Ends the installation (status 1) after a file it needs could not be
// written.
[[noreturn]] void ExitInstallFailed(const std::string& path);

// Writes the text, without a line end, as the whole file; a file that
// cannot be opened is reported and skipped.
void WriteTextFile(const std::string& path, const char* text);

// Waits until the user presses Return; the end of input ends the process.
void WaitForEnter();

// Ends the process (status 1) after a command that had to succeed failed.
[[noreturn]] void ExitCommandFailed();

// SysCmd in fatal mode whose failure always ends the process, also when
// the command ran and ended with a failing status.
template <class... Args>
void RunFatal(int index, const char* format, Args... args) {
  if (SysCmd(index, kCmdFatal, format, args...) != 0) ExitCommandFailed();
}

}  // namespace vprint
