/*
 * Writes an installation diskette set from the work area. The work area is first marked as a
 * diskette set, then its list is read, and each list line becomes one diskette, numbered from 1 in
 * list order. For each diskette it waits until the eject query succeeds, empties the floppy
 * directory, copies the line's plain file names onto it and ejects it.
 */
#include "setup/diskcreate.hpp"

#include <cstdio>
#include <string>

#include "common/cmdrun.hpp"
#include "common/seams.hpp"
#include "common/textfile.hpp"
#include "setup/disklist.hpp"
#include "setup/installstate.hpp"
#include "setup/platform.hpp"
#include "setup/setuptexts.hpp"
#include "setup/source.hpp"

namespace vprint {

namespace {

void MarkAsDisketteSet() {
  const std::string path = Installer().pVantraInstallDir + "/" + kInstallFromFile;
  WriteTextFile(path, kInstallFromDiskette);
}

void WaitForBlankDiskette(int diskette) {
  // Loops until the eject query returns 0, asking for blank diskette n after each failure.
  while (SysCmd(kCmdEjectQuery, kCmdWarning, " ") != 0) {
    std::printf(kMsgInsertBlankDiskette, diskette);
    WaitForEnter();
  }
}

void FillDiskette(const std::string& floppy, const DiskLine& line) {
  SysCmd(-kCmdVolcheck, kCmdQuiet, " ");
  // Old files are removed first, so the diskette ends up with only this line's files.
  SysCmd(-kCmdRm, kCmdQuiet, "%s/*", floppy.c_str());
  // Names that are not plain were reported by PlainNames and are not copied.
  for (const std::string& name : PlainNames(line)) {
    const std::string source = Installer().pVantraInstallDir + "/" + name;
    RunFatal(kCmdCp, "%s %s", source.c_str(), floppy.c_str());
  }
}

}  // namespace

int CreateDiskettesAction(TextMenu*, TextMenuItem*) {
  Installer().Name.clear();
  ChangeDir(Installer().pTmpDir);
  MarkAsDisketteSet();
  const std::string list =
      ReadDiskList(Installer().pVantraInstallDir, std::string(kWorkAreaName) + "/" + kDisksFile);
  const std::string floppy = SysPath(kFloppyDir);
  int diskette = 0;
  for (const DiskLine& line : ParseDiskList(list, false)) {
    // The pre-increment numbers the first diskette 1.
    std::printf(kMsgCreatingDiskette, ++diskette);
    WaitForBlankDiskette(diskette);
    FillDiskette(floppy, line);
    EjectDiskette();
  }
  return 0;
}

}  // namespace vprint
