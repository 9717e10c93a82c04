/*
 * Installs, starts and removes the vprint-ipp server as a system service. StartIppService first
 * checks that the program is in the application directory. It then uses systemd when its run
 * directory exists below the system root, and boot scripts otherwise. Each path builds its file
 * text with the public text builders, writes it through WriteText, starts the server and returns
 * the words for the installer's summary. RemoveIppService undoes both kinds, whichever of them it
 * finds.
 */
#include "setup/ippservice.hpp"

#include <cstdio>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/filecmds.hpp"
#include "common/files.hpp"
#include "common/seams.hpp"
#include "common/shellquote.hpp"
#include "common/textfile.hpp"
#include "setup/platform.hpp"
#include "setup/setuptexts.hpp"

namespace vprint {

namespace {

// True for any byte below a blank, or DEL. Such a byte, a line end above all, would break the
// line-based unit or script the path is written into, so both text builders return "" for it.
bool HasControlCharacter(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) return true;
  return false;
}

// A path as one word of a unit's command line.
std::string UnitWord(const std::string& path) {
  // Backslash-escapes backslash and quote, and doubles '%' and '$' so that systemd takes them
  // literally rather than as a specifier or variable: /opt/a%b becomes "/opt/a%%b", quotes
  // included.
  std::string word = "\"";
  for (char c : path) {
    if (c == '\\' || c == '"') word += '\\';
    if (c == '%' || c == '$') word += c;
    word += c;
  }
  return word + "\"";
}

// False when the file cannot be opened (OpenFile warns), the write fails or closing fails. The
// mode, given as text such as "644", goes to chmod only after the file is closed.
bool WriteText(const std::string& path, const std::string& text, const char* mode) {
  FILE* file = OpenFile(nullptr, path.c_str(), "wt", kLevelWarning);
  if (file == nullptr) return false;
  const bool ok = std::fputs(text.c_str(), file) >= 0;
  if (std::fclose(file) != 0 || !ok) return false;
  SysCmd(kCmdChmod, kCmdQuiet, "%s %s", mode, path.c_str());
  return true;
}

std::string StartWithSystemd(const std::string& appDir) {
  const std::string text = IppServiceUnitText(appDir);
  EnsureSystemDirectory(kUnitDir);
  // A control character in appDir, or a unit that cannot be written, is reported and leaves the
  // service uninstalled without running systemctl.
  if (text.empty() || !WriteText(SysPath(kIppServiceUnit), text, "644")) {
    ErrorMsg(kLevelWarning, 0, kMsgNoServiceUnit, appDir.c_str());
    return "NOT installed";
  }
  // The commands stop at the first failure, so a failed reload leaves the unit neither enabled nor
  // restarted. Restart rather than start also replaces a server that is already running.
  const bool ok = SysCmd(kCmdRaw, kCmdWarning, "systemctl daemon-reload") == 0 &&
                  SysCmd(kCmdRaw, kCmdWarning, "systemctl enable %s", kIppServiceName) == 0 &&
                  SysCmd(kCmdRaw, kCmdWarning, "systemctl restart %s", kIppServiceName) == 0;
  std::printf(ok ? "The IPP printers run as the service %s (enabled at boot).\n"
                 : "The IPP printers' service %s did not start.\n",
              kIppServiceName);
  return std::string("service ") + kIppServiceName + (ok ? ", enabled and started" : ", NOT started");
}

std::string StartWithBootScript(const std::string& appDir) {
  const std::string text = IppBootScriptText(appDir);
  EnsureSystemDirectory(kBootDir);
  // The start and stop scripts get the same text and differ only in the argument they are run
  // with. An empty text or an unwritable script gives up before anything is started.
  for (const char* script : {kIppStartScript, kIppStopScript})
    if (text.empty() || !WriteText(SysPath(script), text, "744")) return "NOT installed";
  const std::string script = SysPath(kIppStartScript);
  // A server of an earlier installation is shut down first, so the one
  // started now serves with the new program.
  SysCmd(kCmdRaw, kCmdQuiet, "sh %s stop </dev/null >/dev/null 2>&1", script.c_str());
  if (SysCmd(kCmdRaw, kCmdWarning, "sh %s start </dev/null >/dev/null 2>&1", script.c_str()) != 0)
    return "NOT started";
  std::printf("The IPP printers are started (boot script %s start).\n", script.c_str());
  return "started by " + script;
}

}  // namespace

// The program path is one quoted unit word in both ExecStart and ExecStop. Wants pulls in the
// daemon's service, and After orders this start behind it and the network.
std::string IppServiceUnitText(const std::string& appDir) {
  if (HasControlCharacter(appDir)) return "";
  const std::string program = UnitWord(appDir + "/" + kIppProgram);
  return "[Unit]\n"
         "Description=Vantra printers as IPP Everywhere printers (vprint-ipp)\n"
         "Documentation=man:vprint-ipp(8)\n"
         "After=local-fs.target network.target vprintd.service avahi-daemon.service\n"
         "Wants=vprintd.service\n"
         "\n"
         "[Service]\n"
         "Type=simple\n"
         "ExecStart=" +
         program +
         " server -o log-file=- -o log-level=warn\n"
         "ExecStop=" +
         program +
         " shutdown\n"
         "Restart=on-failure\n"
         "RestartSec=5\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

// Both paths are shell words, so the directory's name cannot add a command. The server is started
// in the background with its input and output detached, so the boot script returns at once; it
// logs into the IPP state directory.
std::string IppBootScriptText(const std::string& appDir) {
  if (HasControlCharacter(appDir)) return "";
  const std::string program = ShellWord(appDir + "/" + kIppProgram);
  const std::string log = ShellWord(SysPath(kIppStateDir) + "/vprint-ipp.log");
  return "#!/bin/sh\n"
         "### BEGIN INIT INFO\n"
         "# Provides:          VantraPrintIpp\n"
         "# Required-Start:    $local_fs $remote_fs $network VantraPrintD\n"
         "# Required-Stop:     $local_fs $remote_fs\n"
         "# Default-Start:     2 3 4 5\n"
         "# Default-Stop:      0 1 6\n"
         "# Short-Description: Vantra printers as IPP Everywhere printers\n"
         "### END INIT INFO\n"
         "case $1 in\n'start')\n\techo \"Starting Vantra IPP printers.\"\n"
         "\t[ -f " +
         program + " ] && " + program + " server -o log-file=" + log +
         " -o log-level=warn </dev/null >/dev/null 2>&1 &\n\t;;\n"
         "'stop')\n\techo \"Stopping Vantra IPP printers.\"\n"
         "\t[ -f " +
         program + " ] && " + program + " shutdown\n\t;;\nesac\n";
}

std::string StartIppService(const std::string& appDir) {
  const std::string program = appDir + "/" + kIppProgram;
  // Without the program nothing on the system is touched, and the caller gets "" to leave out of
  // the summary.
  if (!FindFile(program.c_str(), nullptr)) return "";
  return IsDirectory(SysPath(kSystemdRunDir)) ? StartWithSystemd(appDir) : StartWithBootScript(appDir);
}

void RemoveIppService(const std::string&) {
  const std::string unit = SysPath(kIppServiceUnit);
  const bool systemd = IsDirectory(SysPath(kSystemdRunDir));
  // The unit is disabled and stopped through systemctl only while systemd runs; the file itself is
  // deleted either way.
  if (FindFile(unit.c_str(), nullptr)) {
    if (systemd) SysCmd(kCmdRaw, kCmdWarning, "systemctl disable --now %s", kIppServiceName);
    if (DeleteFile(unit.c_str(), nullptr)) std::printf(kMsgSetupRemoved, unit.c_str());
  }
  const std::string stop = SysPath(kIppStopScript);
  // The stop script runs before the scripts are deleted, so a server started from them is shut
  // down.
  if (FindFile(stop.c_str(), nullptr))
    SysCmd(kCmdRaw, kCmdQuiet, "sh %s stop </dev/null >/dev/null 2>&1", stop.c_str());
  for (const char* script : {kIppStartScript, kIppStopScript}) {
    const std::string path = SysPath(script);
    if (FindFile(path.c_str(), nullptr) && DeleteFile(path.c_str(), nullptr))
      std::printf(kMsgSetupRemoved, path.c_str());
  }
}

}  // namespace vprint
