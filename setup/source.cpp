/*
 * Fills the work area with the installation files, either from a diskette set or from an
 * installation site. Both paths first recreate the work area empty and owned by the running user,
 * then read the disks list and copy each plain name it yields. For diskettes, each list line is
 * one diskette whose archive piece must be present before its files are copied, and the drive is
 * ejected between and after them.
 */
#include "setup/source.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/filecmds.hpp"
#include "common/files.hpp"
#include "common/seams.hpp"
#include "common/textfile.hpp"
#include "setup/disklist.hpp"
#include "setup/installstate.hpp"
#include "setup/platform.hpp"
#include "setup/setuptexts.hpp"

namespace vprint {

namespace {

std::string PieceName(int diskette) {
  char name[32];
  // Diskette 2 gives "pkg_tar.z2".
  std::snprintf(name, sizeof name, kPieceFormat, diskette);
  return name;
}

// The work area receives the installation files that root later installs
// and runs, so nobody but the installing user may write to it: it is made
// afresh with mode 700. A symbolic link, or a directory of another user, in
// its place ends the run instead of being used or followed.
void RenewWorkArea() {
  const char* path = Installer().pVantraInstallDir.c_str();
  struct stat info {};
  // lstat, not stat, so a link in the path's place is seen as a link and not followed.
  if (lstat(path, &info) == 0) {
    if (S_ISLNK(info.st_mode)) ErrorMsg(kLevelFatal, 1, kMsgWorkAreaLink, path);
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid())
      ErrorMsg(kLevelFatal, 1, kMsgWorkAreaForeign, path);
    DeleteFile(path, nullptr);
  }
  // mkdir fails if anything still stands at the path, so the run never continues with a work area
  // it did not just create.
  if (mkdir(path, 0700) != 0) ErrorMsg(kLevelFatal, 1, kMsgWorkAreaNotFresh, path, std::strerror(errno));
}

void WaitForDiskette(const std::string& floppy, int diskette) {
  const std::string piece = PieceName(diskette);
  // Any other diskette in the drive is ejected and the user is asked again until the piece of this
  // number appears.
  while (!FindFile(floppy.c_str(), piece.c_str())) {
    EjectDiskette();
    std::printf(kMsgInsertDiskette, diskette);
    WaitForEnter();
    SysCmd(kCmdVolcheck, kCmdQuiet, " ");
  }
}

void CopyNamed(const std::string& fromDir, const DiskLine& line, const std::string& toDir) {
  for (const std::string& name : PlainNames(line)) {
    const std::string source = fromDir + "/" + name;
    RunFatal(kCmdCp, "%s %s", source.c_str(), toDir.c_str());
  }
}

}  // namespace

bool IsSiteSource() {
  // kInstallFromSite starts with 'i' and kInstallFromDiskette with 'd', so only the former marks a
  // site.
  return GetFileContent(Installer().pToolPath.c_str(), kInstallFromFile) && LineBuf[0] != 'd';
}

void EjectDiskette() {
  const std::string messages = Installer().pVantraInstallDir + "/" + kEjectMsgFile;
  while (SysCmd(kCmdEjectForce, kCmdQuiet, " >> %s", messages.c_str()) != 0) {
    std::fputs(kMsgUnableToEject, stdout);
    WaitForEnter();
  }
}

void ReadDiskettes() {
  const std::string floppy = SysPath(kFloppyDir);
  ChangeDir(Installer().pTmpDir);
  if (!FindFile(floppy.c_str(), kDisksFile)) {
    std::fflush(stdout);
    std::fputs(kMsgNoInstallDiskette, stderr);
    std::exit(1);
  }
  const std::string help = floppy + "/" + kHelpFileName;
  RunFatal(kCmdCp, "%s %s", help.c_str(), Installer().pTmpDir.c_str());
  RenewWorkArea();
  const std::string list = ReadDiskList(floppy, floppy + "/" + kDisksFile);
  int diskette = 0;
  for (const DiskLine& line : ParseDiskList(list, false)) {
    // Numbering starts at 1, so the first list line needs piece pkg_tar.z1.
    std::printf(kMsgReadingDiskette, ++diskette);
    WaitForDiskette(floppy, diskette);
    CopyNamed(floppy, line, Installer().pVantraInstallDir);
  }
  EjectDiskette();
}

void ReadSite() {
  RenewWorkArea();
  for (const char* name : {kSetupProgram, kHelpFileName}) {
    const std::string copy = Installer().pTmpDir + "/" + name;
    if (FindFile(Installer().pTmpDir.c_str(), name)) SysCmd(kCmdRm, kCmdQuiet, "%s", copy.c_str());
  }
  const std::string list = ReadDiskList(Installer().pToolPath, Installer().pToolPath + "/" + kDisksFile);
  for (const DiskLine& line : ParseDiskList(list, true))
    CopyNamed(Installer().pToolPath, line, Installer().pVantraInstallDir);
}

}  // namespace vprint
