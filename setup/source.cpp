#include "setup/source.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/cmdrun.hpp"
#include "common/files.hpp"
#include "common/seams.hpp"
#include "common/textfile.hpp"
#include "setup/disklist.hpp"
#include "setup/installer.hpp"
#include "setup/platform.hpp"
#include "setup/setuptexts.hpp"

namespace vprint {

namespace {

std::string PieceName(int diskette) {
  char name[32];
  std::snprintf(name, sizeof name, kPieceFormat, diskette);
  return name;
}

// Deletes the work area and makes it again, empty.
void RenewWorkArea() {
  DeleteFile(pVantraInstallDir.c_str(), nullptr);
  MakeDirectory(pVantraInstallDir);
}

void WaitForDiskette(const std::string& floppy, int diskette) {
  const std::string piece = PieceName(diskette);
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
  return GetFileContent(pToolPath.c_str(), kInstallFromFile) && LineBuf[0] != 'd';
}

void EjectDiskette() {
  const std::string messages = pVantraInstallDir + "/" + kEjectMsgFile;
  while (SysCmd(kCmdEjectForce, kCmdQuiet, " >> %s", messages.c_str()) != 0) {
    std::fputs(kMsgUnableToEject, stdout);
    WaitForEnter();
  }
}

void ReadDiskettes() {
  const std::string floppy = SysPath(kFloppyDir);
  ChangeDir(pTmpDir);
  if (!FindFile(floppy.c_str(), kDisksFile)) {
    std::fflush(stdout);
    std::fputs(kMsgNoInstallDiskette, stderr);
    std::exit(1);
  }
  const std::string help = floppy + "/" + kHelpFileName;
  RunFatal(kCmdCp, "%s %s", help.c_str(), pTmpDir.c_str());
  RenewWorkArea();
  const std::string list = ReadDiskList(floppy, floppy + "/" + kDisksFile);
  int diskette = 0;
  for (const DiskLine& line : ParseDiskList(list, false)) {
    std::printf(kMsgReadingDiskette, ++diskette);
    WaitForDiskette(floppy, diskette);
    CopyNamed(floppy, line, pVantraInstallDir);
  }
  EjectDiskette();
  RunMainMenu();
}

void ReadSite() {
  RenewWorkArea();
  SysCmd(kCmdChmod, kCmdQuiet, "777 %s", pVantraInstallDir.c_str());
  for (const char* name : {kSetupProgram, kHelpFileName}) {
    const std::string copy = pTmpDir + "/" + name;
    if (FindFile(pTmpDir.c_str(), name)) SysCmd(kCmdRm, kCmdQuiet, "%s", copy.c_str());
  }
  const std::string list = ReadDiskList(pToolPath, pToolPath + "/" + kDisksFile);
  for (const DiskLine& line : ParseDiskList(list, true)) CopyNamed(pToolPath, line, pVantraInstallDir);
  RunMainMenu();
}

}  // namespace vprint
