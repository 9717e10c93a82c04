/*
 * Removes an installed suite as root. The application directory is found from the daemon's start
 * script. The IPP service is removed and the daemon stopped before their files go. Then the unit,
 * the boot scripts and the record's paths are deleted, and the application directory and data are
 * cleared or kept as asked.
 */
#include "setup/removal.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/filecmds.hpp"
#include "common/files.hpp"
#include "common/pool.hpp"
#include "common/seams.hpp"
#include "menu/menu.hpp"
#include "menu/menuscreen.hpp"
#include "setup/dirprompt.hpp"
#include "setup/ippservice.hpp"
#include "setup/manifest.hpp"
#include "setup/platform.hpp"
#include "setup/printservice.hpp"
#include "setup/setuptexts.hpp"

namespace vprint {

namespace {

bool IsRoot() {
  // Root is recognised by the user name alone; a missing name counts as not root.
  PoolStr user(GetUserName());
  if (user && std::string(user.get()) == "root") return true;
  std::printf(kMsgNotRoot, user ? user.get() : "", my_name());
  return false;
}

// The application directory of the installation the start script starts.
std::string InstalledAppDir() {
  // Finds the start script's line holding "/VPrintD", as BootScriptText writes it, and takes the
  // base directory from it; a missing script or line gives "".
  const char* line = FileSearch(SysPath(kStartScript).c_str(), "/VPrintD", kLevelQuiet);
  const std::string base = line ? InstallBaseFromLine(line) : "";
  return base.empty() ? "" : base + "/Vantra/" + kProductDir;
}

void Remove(const std::string& path) {
  if (DeleteFile(path.c_str(), nullptr)) std::printf(kMsgSetupRemoved, path.c_str());
}

// A path of the record is removed only where an installation writes.
bool IsInstalledSystemFile(const std::string& path) {
  for (const char* fixed : {kWrapperDir, kAdminWrapperDir, kManDir, kCupsBackendDir}) {
    const std::string dir = SysPath(fixed) + "/";
    // The trailing "/" keeps siblings such as "/usr/lib/cups/backendx" out, and any "/../" is
    // refused, so a record line cannot reach beyond these directories.
    if (path.compare(0, dir.size(), dir) == 0 && path.find("/../") == std::string::npos) return true;
  }
  return false;
}

void StopDaemon(const std::string& appDir) {
  const std::string unit = SysPath(kServiceUnit);
  // Disabled through systemctl only when the unit exists and systemd runs. The daemon's own stop
  // program then runs in any case, which covers a daemon started by the boot scripts.
  if (FindFile(unit.c_str(), nullptr) && IsDirectory(SysPath(kSystemdRunDir)))
    SysCmd(kCmdRaw, kCmdWarning, "systemctl disable --now %s", kServiceName);
  const std::string stop = appDir + "/VPrintDStop";
  if (FindFile(stop.c_str(), nullptr)) SysCmd(kCmdRaw, kCmdWarning, "%s >/dev/null 2>&1", stop.c_str());
}

void RemoveSystemFiles(const std::string& appDir) {
  const std::string unit = SysPath(kServiceUnit);
  if (FindFile(unit.c_str(), nullptr)) {
    Remove(unit);
    // The reload makes systemd drop the deleted unit.
    if (IsDirectory(SysPath(kSystemdRunDir))) SysCmd(kCmdRaw, kCmdWarning, "systemctl daemon-reload");
  }
  for (const char* script : {kStartScript, kStopScript}) Remove(SysPath(script));
  for (const std::string& path : ReadManifest(appDir))
    if (IsInstalledSystemFile(path)) Remove(path);
}

// Everything in the application directory but the kept folders.
void RemoveProgramFiles(const std::string& appDir, bool keepData) {
  std::vector<std::string> names;
  {
    // Every name is read and the directory closed before anything is deleted, so the deletions do
    // not disturb readdir. A directory that cannot be opened gives no names.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(appDir.c_str()), closedir);
    while (const dirent* entry = dir ? readdir(dir.get()) : nullptr) names.emplace_back(entry->d_name);
  }
  for (const std::string& name : names) {
    if (name == "." || name == "..") continue;
    if (keepData && (name == "ppd" || name == "settings")) {
      std::printf(kMsgSetupKept, (appDir + "/" + name).c_str());
      continue;
    }
    DeleteFile(appDir.c_str(), name.c_str());
  }
  std::printf(kMsgSetupRemoved, (appDir + " (programs and scripts)").c_str());
}

void RemoveData(const std::string& appDir, bool keepData) {
  // The parent of the application directory, where the printer list lives: "/opt/Vantra" for
  // "/opt/Vantra/vpxx".
  const std::string vantra = appDir.substr(0, appDir.rfind('/'));
  const std::string list = vantra + "/M6zzprinters", spool = SysPath(kSpoolRoot) + "/" + kProductDir;
  if (keepData) {
    std::printf(kMsgSetupKept, list.c_str());
    std::printf(kMsgSetupKept, (spool + " (queued jobs)").c_str());
    return;
  }
  Remove(appDir);
  Remove(list);
  DeleteFile(vantra.c_str(), ".M6zzprinters.lock");
  // rmdir succeeds only on an empty directory, so the parent and the spool root stay while
  // anything else is in them.
  rmdir(vantra.c_str());
  Remove(spool);
  if (IsDirectory(SysPath(kIppStateDir))) Remove(SysPath(kIppStateDir));
  rmdir(SysPath(kSpoolRoot).c_str());
}

}  // namespace

int RemoveInstallation(bool keepData) {
  if (!IsRoot()) return 1;
  const std::string appDir = InstalledAppDir();
  if (appDir.empty()) {
    ErrorMsg(kLevelWarning, 0, kMsgNoInstallation, SysPath(kStartScript).c_str());
    return 1;
  }
  std::printf(kMsgRemoving, appDir.c_str());
  // Services are stopped before their files and programs are deleted.
  RemoveIppService(appDir);
  StopDaemon(appDir);
  // With the daemon stopped its lock file is of no use; a daemon of a later
  // installation makes its own.
  DeleteFile(SysPath(kSpoolRoot).c_str(), kDaemonLockName);
  RemoveSystemFiles(appDir);
  RemoveProgramFiles(appDir, keepData);
  RemoveData(appDir, keepData);
  std::fflush(stdout);
  return 0;
}

int RemoveAction(TextMenu*, TextMenuItem*) {
  // Set before the root check, so the menu is left whether or not anything is removed. A user who
  // is not root is refused before the question is asked.
  flExitTextMenu = 1;
  if (!IsRoot()) return 1;
  RemoveInstallation(PromptYN(kAskKeepData) != 0);
  return 1;
}

}  // namespace vprint
