// The installer's run state: the work directory, the site it reads and the
// installation chosen by the user. Every part of the installer reads and
// sets it here; the program itself (installer.hpp) sits above them all.
#pragma once

#include <string>

namespace vprint {

// The installer's own process-wide state.
struct InstallerState {
  std::string pTmpDir;            // work directory ("/tmp" or the argument), absolute
  std::string pVantraInstallDir;  // work area: the work directory + "/VantraInstall"
  std::string pToolPath;          // directory of the running setup: the site it reads
  std::string Name;               // base directory chosen by the user
  std::string AppDir;             // application directory: Name + "/Vantra/vpxx"
  bool flManual = false;          // "manual": keep the work files at the end
};

InstallerState& Installer();
void ResetInstallerState();  // for tests

}  // namespace vprint
