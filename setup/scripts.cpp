/*
 * Builds the texts of the scripts and the service unit the installer writes, and writes them with
 * their modes. Each Write function takes its text from the matching builder and creates a missing
 * system directory first. It also decides how a failure ends: the interface script at fatal level,
 * wrappers and boot scripts through ExitInstallFailed, the unit by returning false. Only wrappers
 * are noted in the installation's record; removal finds boot scripts and the unit by their fixed
 * names.
 */
#include "setup/scripts.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/seams.hpp"
#include "common/shellquote.hpp"
#include "common/textfile.hpp"
#include "setup/manifest.hpp"
#include "setup/platform.hpp"
#include "setup/setuptexts.hpp"

namespace vprint {

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// Writes the whole text; false when the file cannot be opened.
bool WriteScript(const std::string& path, const std::string& text, int level) {
  // The level decides how OpenFile reports a file it cannot open; the handle closes the file on
  // every return.
  FileHandle file(OpenFile(nullptr, path.c_str(), "wt", level));
  if (!file) return false;
  std::fputs(text.c_str(), file.get());
  return true;
}

}  // namespace

// The request's files are passed on as "$@", so a file name holding blanks or
// wildcard characters reaches the front end as the one argument it was.
std::string InterfaceScriptText(const std::string& appDir) {
  const std::string dir = ShellWord(appDir);
  // The print service's first five arguments become the request fields, and the queue name is the
  // script's own file name. After "shift 5", "$@" holds only the request's files.
  return "#!/bin/sh\n\n"
         "\nVPrintPrinter=`/usr/bin/basename $0`\nVPrintRequest_id=$1\nVPrintUser_name=$2\n"
         "VPrintTitle=$3\nVPrintCopies=$4\nVPrintOption_list=$5\n"
         "export \tVPrintPrinter VPrintRequest_id VPrintUser_name VPrintTitle VPrintCopies "
         "VPrintOption_list\n"
         "\nshift 5\n\ncd " +
         dir +
         "\n"
         "\nif [ -f settings/$VPrintPrinter ]; then \n" +
         dir +
         "/vprvpxxtty -d$VPrintPrinter -ssettings/$VPrintPrinter -n -i \"$@\"\n"
         "else\n\t" +
         dir +
         "/vprvpxxtty -d$VPrintPrinter -n -i \"$@\"\nfi\n"
         "exit 0\n";
}

std::string WrapperText(const std::string& appDir, const std::string& fileName) {
  const std::string dir = ShellWord(appDir);
  // The caller's working directory is saved in VPrintFileSourceDir before the cd, which would
  // otherwise lose it.
  return "#!/bin/sh\n\nVPrintFileSourceDir=`pwd`\nexport VPrintFileSourceDir\ncd " + dir + "\n" + dir + "/" +
         ShellWord(fileName) + " \"$@\"\n";
}

std::string BootScriptText(const std::string& appDir) {
  const std::string dir = ShellWord(appDir);
  // Removal searches the start script for "/VPrintD" to find the installation, so this text must
  // keep naming the daemon that way. The [ -f ] tests make the script do nothing once a program is
  // gone.
  return "case $1 in\n'start')\n\techo \"Starting Vantra Print Daemon.\"\n"
         "\t[ -f " +
         dir + "/VPrintD ] && " + dir +
         "/VPrintD &\n\t;;"
         "\n'stop')\n\techo \"Stoping Vantra Print Daemon.\"\n"
         "\t[ -f " +
         dir + "/VPrintDStop ] && " + dir + "/VPrintDStop\n\t;;\nesac\n";
}

std::string BootScriptHeader() {
  // The init-info block lets boot-time tools start the daemon after the local and remote file
  // systems and the network, in run levels 2 to 5.
  return "#!/bin/sh\n"
         "### BEGIN INIT INFO\n"
         "# Provides:          VantraPrintD\n"
         "# Required-Start:    $local_fs $remote_fs $network\n"
         "# Required-Stop:     $local_fs $remote_fs\n"
         "# Default-Start:     2 3 4 5\n"
         "# Default-Stop:      0 1 6\n"
         "# Short-Description: Vantra print daemon\n"
         "### END INIT INFO\n";
}

namespace {

// A path as one word of a unit's command line: in double quotes, with
// backslash, quote, specifier and variable characters escaped.
std::string UnitWord(const std::string& path) {
  std::string word = "\"";
  for (char c : path) {
    if (c == '\\' || c == '"') word += '\\';
    if (c == '%') word += '%';
    if (c == '$') word += '$';
    word += c;
  }
  return word + "\"";
}

bool HasControlCharacter(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) return true;
  return false;
}

}  // namespace

std::string ServiceUnitText(const std::string& appDir) {
  if (HasControlCharacter(appDir)) return "";
  // With Type=forking, systemd counts the daemon as started once the launched process exits after
  // forking; KillMode=control-group stops every process it leaves.
  return "[Unit]\n"
         "Description=Vantra print daemon VPrintD\n"
         "Documentation=man:VPrintD(8)\n"
         "After=local-fs.target network.target\n"
         "\n"
         "[Service]\n"
         "Type=forking\n"
         "ExecStart=" +
         UnitWord(appDir + "/VPrintD") +
         "\n"
         "KillMode=control-group\n"
         "Restart=on-failure\n"
         "RestartSec=5\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

std::string InterfaceScriptPath(const std::string& appDir) {
  return appDir + "/" + kInterfaceName + "Tty";
}

std::string WrapperPath(const std::string& wrapperName, const char* dir) {
  return SysPath(dir) + "/" + wrapperName;
}

void WriteInterfaceScript(const std::string& appDir) {
  const std::string path = InterfaceScriptPath(appDir);
  // Fatal level: an interface script that cannot be opened ends the process.
  WriteScript(path, InterfaceScriptText(appDir), kLevelFatal);
  // No set-user-ID bit: the system ignores it on a script, and the front end
  // it runs needs no rights beyond the print service's user.
  SysCmd(kCmdChmod, kCmdWarning, "755 %s", path.c_str());
}

void WriteWrapper(const std::string& appDir, const std::string& wrapperName, const std::string& fileName,
                  const char* dir) {
  const std::string path = WrapperPath(wrapperName, dir);
  // The directory is made before the open so that a missing directory cannot make it fail. The
  // path goes into the record only after the write succeeds.
  EnsureSystemDirectory(dir);
  if (!WriteScript(path, WrapperText(appDir, fileName), kLevelWarning)) ExitInstallFailed(path);
  SysCmd(kCmdChmod, kCmdQuiet, "755 %s", path.c_str());
  NoteInstalled(path);
}

void WriteBootScripts(const std::string& appDir) {
  const std::string text = BootScriptHeader() + BootScriptText(appDir);
  // Both scripts get the same text; the argument given at boot chooses between start and stop.
  EnsureSystemDirectory(kBootDir);
  for (const char* script : {kStartScript, kStopScript}) {
    const std::string path = SysPath(script);
    if (!WriteScript(path, text, kLevelWarning)) ExitInstallFailed(path);
    SysCmd(kCmdChmod, kCmdQuiet, "744 %s", path.c_str());
  }
}

bool WriteServiceUnit(const std::string& appDir) {
  const std::string text = ServiceUnitText(appDir);
  const std::string path = SysPath(kServiceUnit);
  // The text is checked before the unit directory is created, so an unusable name leaves no new
  // directory behind.
  if (text.empty()) {
    ErrorMsg(kLevelWarning, 0, kMsgNoServiceUnit, appDir.c_str());
    return false;
  }
  EnsureSystemDirectory(kUnitDir);
  if (!WriteScript(path, text, kLevelWarning)) return false;
  SysCmd(kCmdChmod, kCmdQuiet, "644 %s", path.c_str());
  return true;
}

}  // namespace vprint
