#include "setup/installstate.hpp"

namespace vprint {

namespace {

InstallerState TheInstaller;  // this run's installer state

}  // namespace

InstallerState& Installer() {
  return TheInstaller;
}

void ResetInstallerState() {
  TheInstaller = InstallerState{};
}

}  // namespace vprint
