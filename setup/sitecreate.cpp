/*
 * Fills an installation site from the work directory. The user picks a base directory, and the
 * site directory below it is created with mode 755. The compressed archive, setup and its help are
 * copied in, then every plain name in the work area's disk list. Last comes the installfrom marker
 * that later makes setup read from the site.
 */
#include "setup/sitecreate.hpp"

#include <cstdio>
#include <memory>

#include "common/cmdrun.hpp"
#include "common/filecmds.hpp"
#include "common/files.hpp"
#include "common/seams.hpp"
#include "common/textfile.hpp"
#include "setup/dirprompt.hpp"
#include "setup/disklist.hpp"
#include "setup/installstate.hpp"
#include "setup/platform.hpp"
#include "setup/setuptexts.hpp"

namespace vprint {

namespace {

// The archive, the installer and its help as they lie in the work
// directory; one that is missing is only a warning.
void CopyInstallerFiles(const std::string& site) {
  const std::string archive = std::string(kPackageName) + ".tar.Z";
  for (const std::string& name : {archive, std::string(kSetupProgram), std::string(kHelpFileName)}) {
    const std::string source = Installer().pTmpDir + "/" + name;
    SysCmd(kCmdCp, kCmdWarning, "%s %s", source.c_str(), site.c_str());
  }
}

void CopyListedFiles(const std::string& site) {
  // The list path is relative, so this relies on CreateSiteAction having changed to the work
  // directory first, where the work area lies.
  const std::string list =
      ReadDiskList(Installer().pVantraInstallDir, std::string(kWorkAreaName) + "/" + kDisksFile);
  for (const DiskLine& line : ParseDiskList(list, false)) {
    for (const std::string& name : PlainNames(line)) {
      const std::string source = Installer().pVantraInstallDir + "/" + name;
      // Unlike the installer files, a listed file that cannot be copied ends the run.
      RunFatal(kCmdCp, "%s %s", source.c_str(), site.c_str());
    }
  }
}

void WriteInstallFrom(const std::string& site) {
  const std::string path = site + "/" + kInstallFromFile;
  WriteTextFile(path, kInstallFromSite);
}

}  // namespace

std::string SitePath(const std::string& base) {
  return base + (base == "/" ? "" : "/") + kPackageName + "Install";
}

int CreateSiteAction(TextMenu*, TextMenuItem*) {
  Installer().Name.clear();
  ChangeDir(Installer().pTmpDir);
  // On cancel the action returns at once and nothing is created; otherwise the chosen base is read
  // back from Installer().Name.
  if (!ChooseDirectory({std::begin(kSiteDirInfo), std::end(kSiteDirInfo)}, SysPath(kDefaultBaseDir), false))
    return 0;
  const std::string site = SitePath(Installer().Name);
  std::printf(kMsgSitePath, site.c_str());
  // Root installs from the site later: only its maker may change it.
  CreateFile(site.c_str(), nullptr, "755", nullptr, nullptr);
  CopyInstallerFiles(site);
  CopyListedFiles(site);
  // Written last; its text begins with 'i', which IsSiteSource takes as a site.
  WriteInstallFrom(site);
  return 0;
}

}  // namespace vprint
