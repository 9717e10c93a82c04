// The shell scripts the installer writes: the print service's interface
// script for the suite's queues, the command wrappers and the boot scripts
// that start and stop the daemon.
//
// The application directory (chosen by the user) and the package file
// names (from the package list) are put into the scripts as literal shell
// words, so no name can add a command to a script that root or the print
// service runs.
#pragma once

#include <string>

#include "setup/setuptexts.hpp"

namespace vprint {

// Text of the interface script: exports the request's fields, changes to
// the application directory and runs the front end without menus, with the
// queue's settings file when there is one.
std::string InterfaceScriptText(const std::string& appDir);
// Text of a command wrapper that runs appDir/fileName with the caller's
// arguments and working directory.
std::string WrapperText(const std::string& appDir, const std::string& fileName);
// Text of a boot script: "start" runs the daemon, "stop" stops it.
std::string BootScriptText(const std::string& appDir);
// What comes before it in the written file: the interpreter line and the
// init-script header that boot-time tools read.
std::string BootScriptHeader();
// Text of the system service unit: starts the daemon from the application
// directory as root after the local file systems, restarts it when it
// fails, stops it with its control group. "" when the directory's name
// cannot be written into a unit (a control character).
std::string ServiceUnitText(const std::string& appDir);

// The paths of the written files.
std::string InterfaceScriptPath(const std::string& appDir);
std::string WrapperPath(const std::string& wrapperName, const char* dir = kWrapperDir);

// Writes the interface script and makes it mode 755; a script that cannot
// be written ends the process (SysError).
void WriteInterfaceScript(const std::string& appDir);
// Writes the wrapper into the wrapper directory dir (/usr/bin for users'
// commands, /usr/sbin for the daemon's) with mode 755, creating the
// directory when it is missing; a wrapper that cannot be written ends the
// installation (status 1).
void WriteWrapper(const std::string& appDir, const std::string& wrapperName, const std::string& fileName,
                  const char* dir = kWrapperDir);
// Writes the start and the stop script with mode 744, creating the boot
// script directory when it is missing; a script that cannot be written
// ends the installation (status 1).
void WriteBootScripts(const std::string& appDir);
// Writes the service unit with mode 644 into the unit directory; false,
// reported, when it cannot be written.
bool WriteServiceUnit(const std::string& appDir);

}  // namespace vprint
