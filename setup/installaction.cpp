/*
 * Performs the install menu action, root only. The archive pieces named in the work area's list
 * are joined into the compressed package, which is uncompressed and unpacked in the work area.
 * After the user picks a base directory, the package list's entries are copied into AppDir with
 * their modes, owners, groups and wrappers. Scripts, the CUPS backend link, manual pages, the
 * manifest and the daemon or systemd service follow, then a summary. The steps share the installer
 * state through Installer() and change the current directory between them; AppDir is set from Name
 * only after ChooseDirectory, and every later step uses it.
 */
#include "setup/installaction.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/filecmds.hpp"
#include "common/files.hpp"
#include "common/pool.hpp"
#include "common/seams.hpp"
#include "common/textfile.hpp"
#include "menu/menu.hpp"
#include "setup/dirprompt.hpp"
#include "setup/disklist.hpp"
#include "setup/installstate.hpp"
#include "setup/ippservice.hpp"
#include "setup/manifest.hpp"
#include "setup/pkglist.hpp"
#include "setup/platform.hpp"
#include "setup/printservice.hpp"
#include "setup/scripts.hpp"
#include "setup/setuptexts.hpp"

namespace vprint {

namespace {

std::string WorkAreaListName() {
  return std::string(kWorkAreaName) + "/" + kDisksFile;
}

bool IsRootUser() {
  PoolStr user(GetUserName());
  // A user name that could not be found counts as not root and is reported as an empty name.
  if (user && std::string(user.get()) == "root") return true;
  std::printf(kMsgNotRoot, user ? user.get() : "", my_name());
  return false;
}

void UnpackArchive() {
  const std::string tar = std::string(kPackageName) + ".tar";
  const std::string compressed = Installer().pVantraInstallDir + "/" + tar + ".Z";
  // A leftover .tar is removed before uncompressing, and the .tar is removed again after
  // extraction, so only the unpacked files remain.
  DeleteFile(Installer().pVantraInstallDir.c_str(), tar.c_str());
  RunFatal(kCmdUncompress, "%s", compressed.c_str());
  // tar extracts into the current directory, so the work area must be the current directory first.
  ChangeDir(Installer().pVantraInstallDir);
  RunFatal(kCmdTarExtract, "%s", tar.c_str());
  DeleteFile(Installer().pVantraInstallDir.c_str(), tar.c_str());
}

void CreateAppAndSpoolDirs() {
  const std::string spoolRoot = SysPath(kSpoolRoot);
  const std::string productSpool = spoolRoot + "/" + kProductDir;
  CreateFile(Installer().AppDir.c_str(), nullptr, "775", nullptr, nullptr);
  // Nothing of the suite writes the application's error file as another
  // user, so only root may write it; it stays because the layout names it.
  CreateFile(Installer().AppDir.c_str(), kAppErrorFile, "644", nullptr, nullptr);
  CreateFile(spoolRoot.c_str(), nullptr, "775", nullptr, nullptr);
  // The spool root is created before the product spool because the latter lies inside it.
  CreateFile(productSpool.c_str(), nullptr, "775", nullptr, nullptr);
}

// Copies the entry from the package into AppDir: a directory with
// everything in it into the directory that holds its target.
void CopyPackageEntry(const PackageEntry& entry) {
  const std::string source = Installer().pVantraInstallDir + "/pkg/" + entry.FileName;
  const std::string target = Installer().AppDir + "/" + entry.FileName;
  if (entry.IsDir) {
    // For example target APP/lib/fonts gives parent APP/lib; the recursive copy into the parent
    // recreates fonts there.
    const std::string parent = target.substr(0, target.rfind('/'));
    RunFatal(kCmdCpRecursive, "%s %s", source.c_str(), parent.c_str());
  } else {
    // A new file renamed over the old one: a program of an earlier
    // installation may be running (the daemon), and cannot be written into.
    const size_t slash = target.rfind('/');
    // For example APP/bin/vpd gives APP/bin/.vpd.new, in the same directory, so the rename stays
    // within one file system.
    const std::string fresh = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".new";
    // Removes any leftover from an earlier failed copy before copying again.
    unlink(fresh.c_str());
    RunFatal(kCmdCp, "%s %s", source.c_str(), fresh.c_str());
    // The rename replaces the old file in one step; when it fails the temporary copy is removed
    // and the installation ends.
    if (rename(fresh.c_str(), target.c_str()) != 0) {
      unlink(fresh.c_str());
      ExitInstallFailed(target);
    }
  }
}

bool IsPackageKey(const std::string& key) {
  return key == "mode" || key == "bat" || key == "sbin" || key == "owner" || key == "group";
}

// Gives the installed file what one pair asks for; other keys are ignored.
void ApplyPackagePair(const PackageEntry& entry, const std::string& key, const std::string& value) {
  if (!IsPackageKey(key)) return;
  // Wrapper names for "bat" and "sbin" must be plain file names; the values of the other keys must
  // pass IsCommandValue before they go into a command line.
  if (key == "bat" || key == "sbin" ? !IsPlainFileName(value) : !IsCommandValue(value)) {
    ErrorMsg(kLevelWarning, 0, kMsgUnsafeValue, entry.FileName.c_str(), value.c_str());
    return;
  }
  const std::string target = Installer().AppDir + "/" + entry.FileName;
  // Each pair is applied on its own, in the order of Pairs, so a "mode" listed after "owner" is
  // applied after it.
  if (key == "mode") RunFatal(kCmdChmod, "%s %s", value.c_str(), target.c_str());
  if (key == "bat") WriteWrapper(Installer().AppDir, value, entry.FileName);
  if (key == "sbin") WriteWrapper(Installer().AppDir, value, entry.FileName, kAdminWrapperDir);
  if (key == "owner") RunFatal(kCmdChown, "%s %s", value.c_str(), target.c_str());
  if (key == "group") RunFatal(kCmdChgrp, "%s %s", value.c_str(), target.c_str());
}

void InstallPackageLine(const std::string& line) {
  PackageEntry entry;
  // Lines that ParsePackageLine rejects are skipped without a message.
  if (!ParsePackageLine(line, &entry)) return;
  if (!IsPackageName(entry.FileName)) {
    ErrorMsg(kLevelWarning, 0, kMsgUnsafePackageEntry, entry.FileName.c_str());
    return;
  }
  CopyPackageEntry(entry);
  for (const auto& [key, value] : entry.Pairs) ApplyPackagePair(entry, key, value);
}

// The manual pages of the package (its folder "man") go where man finds them.
void InstallManPages() {
  const std::string folder = Installer().AppDir + "/man";
  // The unique_ptr closes the directory on every way out of the function.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    // For example "vprint.1" gives section '1'; a name of 2 characters or fewer, such as "..",
    // gives '\0' and is skipped.
    const char section = name.size() > 2 && name[name.size() - 2] == '.' ? name.back() : '\0';
    if (section != '1' && section != '8') continue;
    const std::string sectionDir = std::string(kManDir) + "/man" + section;
    // The section directory must exist before the copy into it.
    EnsureSystemDirectory(sectionDir.c_str());
    const std::string source = folder + "/" + name, target = SysPath(sectionDir) + "/" + name;
    RunFatal(kCmdCp, "%s %s", source.c_str(), target.c_str());
    SysCmd(kCmdChmod, kCmdQuiet, "644 %s", target.c_str());
    // Recorded so that the summary lists the page among the installed files.
    NoteInstalled(target);
  }
}

// Where systemd runs, the daemon becomes its service; elsewhere the boot
// script starts it now as it will at every boot.
std::string StartDaemon() {
  // The systemd branch is taken only when the run directory exists and the unit was written;
  // otherwise the boot script is used.
  if (IsDirectory(SysPath(kSystemdRunDir)) && WriteServiceUnit(Installer().AppDir)) {
    // The && chain stops at the first systemctl command that fails, and ok reports whether all
    // three succeeded.
    bool ok = SysCmd(kCmdRaw, kCmdWarning, "systemctl daemon-reload") == 0 &&
              SysCmd(kCmdRaw, kCmdWarning, "systemctl enable %s", kServiceName) == 0 &&
              SysCmd(kCmdRaw, kCmdWarning, "systemctl restart %s", kServiceName) == 0;
    if (ok) {
      std::printf(kMsgServiceStarted, kServiceName);
    } else {
      std::printf(kMsgServiceFailed, kServiceName, kServiceName);
    }
    return std::string("service ") + kServiceName + (ok ? ", enabled and started" : ", NOT started");
  }
  const std::string script = SysPath(kStartScript);
  // A daemon of an earlier installation still runs its old program: it is
  // stopped, so the one started now serves with the new one.
  const std::string stop = Installer().AppDir + "/VPrintDStop";
  // The old daemon is stopped only when its stop program exists; its result is ignored.
  if (FindFile(stop.c_str(), nullptr)) SysCmd(kCmdRaw, kCmdQuiet, "%s >/dev/null 2>&1", stop.c_str());
  // The redirections keep the script from reading the user's input or writing over the screen.
  if (SysCmd(kCmdRaw, kCmdWarning, "sh %s start </dev/null >/dev/null 2>&1", script.c_str()) == 0) {
    std::printf(kMsgDaemonStarted, script.c_str());
    return "started by " + script;
  }
  std::printf(kMsgDaemonNotStarted, script.c_str());
  return "NOT started";
}

void PrintSummary(const std::string& daemonState, const std::string& ippState) {
  // AppDir is Name + "/Vantra/" + product, so this gives back the base directory the user chose.
  const std::string base = Installer().AppDir.substr(0, Installer().AppDir.rfind("/Vantra/"));
  std::printf("\nThe print suite is installed.\n");
  std::printf("  programs          %s\n", Installer().AppDir.c_str());
  std::printf("  printer list      %s/Vantra/M6zzprinters\n", base.c_str());
  std::printf("  spool tree        %s/%s\n", SysPath(kSpoolRoot).c_str(), kProductDir);
  std::printf("  boot scripts      %s, %s\n", SysPath(kStartScript).c_str(), SysPath(kStopScript).c_str());
  std::printf("  print daemon      %s\n", daemonState.c_str());
  // The IPP line is printed only when StartIppService returned a state.
  if (!ippState.empty()) std::printf("  IPP printers      %s\n", ippState.c_str());
  for (const std::string& path : InstalledFiles()) std::printf("  installed         %s\n", path.c_str());
  std::printf("Add a printer (as root):\n  vpadmin add QUEUE --address HOST --ppd FILE.ppd --default\n");
  std::printf("Print (as any user):\n  vprint -PQUEUE FILE\n");
  std::printf("Remove the suite: setup remove\n");
}

void RunPackageAdministration() {
  ChangeDir(Installer().AppDir);
  SysCmd(kCmdRaw, kCmdQuiet, "%s/vpadmin update", Installer().AppDir.c_str());
  // Returns to the work area after vpadmin has run from AppDir.
  ChangeDir(Installer().pVantraInstallDir);
}

}  // namespace

void RebuildArchive() {
  ChangeDir(Installer().pTmpDir);
  const std::string list = ReadDiskList(Installer().pVantraInstallDir, WorkAreaListName());
  const std::string archive = std::string(kPackageName) + ".tar.Z";
  // The old archive is deleted first, because the pieces are appended with ">>" and would
  // otherwise follow its content.
  DeleteFile(Installer().pVantraInstallDir.c_str(), archive.c_str());
  for (const std::string& piece : ParseArchivePieces(list)) {
    // Pieces that are not plain file names are skipped without a message.
    if (!IsPlainFileName(piece)) continue;
    RunFatal(kCmdCat, "%s/%s >> %s/%s.tar.Z", Installer().pVantraInstallDir.c_str(), piece.c_str(),
             Installer().pVantraInstallDir.c_str(), kPackageName);
  }
}

void InstallPackageFiles() {
  const std::string list = Installer().pVantraInstallDir + "/" + kPackageList;
  OpenInputFile(list.c_str(), kLevelFatal);
  while (GetFileLine()) {
    std::string line = LineBuf;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) InstallPackageLine(line);
  }
  CloseInputFile();
}

int InstallAction(TextMenu*, TextMenuItem*) {
  // A non-root user leaves the menu; nothing has been changed yet.
  if (!IsRootUser()) {
    flExitTextMenu = 1;
    return 1;
  }
  RebuildArchive();
  UnpackArchive();
  // When the user declines, the function returns 0 and the menu stays, with the archive already
  // unpacked in the work area.
  if (!ChooseDirectory({std::begin(kInstallDirInfo), std::end(kInstallDirInfo)}, SysPath(kDefaultBaseDir),
                       true))
    return 0;
  Installer().AppDir = Installer().Name + "/Vantra/" + kProductDir;
  CreateAppAndSpoolDirs();
  InstallPackageFiles();
  WriteInterfaceScript(Installer().AppDir);
  LinkCupsBackend(Installer().AppDir);  // the CUPS backend, when CUPS is installed
  RunPackageAdministration();
  WriteBootScripts(Installer().AppDir);
  InstallManPages();
  WriteManifest(Installer().AppDir);
  // Kept in its own variable so the daemon is started before StartIppService runs.
  const std::string daemonState = StartDaemon();
  PrintSummary(daemonState, StartIppService(Installer().AppDir));
  flExitTextMenu = 1;
  return 1;
}

}  // namespace vprint
