/*
 * Links the CUPS backend directory's entry to the installation's backend program and records the
 * link so that removal deletes it.
 */
#include "setup/printservice.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/errors.hpp"
#include "common/seams.hpp"
#include "setup/manifest.hpp"

namespace vprint {

void LinkCupsBackend(const std::string& appDir) {
  const std::string dir = SysPath(kCupsBackendDir);
  const std::string program = appDir + "/" + kBackendName;
  struct stat info {};
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || access(program.c_str(), X_OK) != 0) return;
  const std::string link = dir + "/" + kBackendName;
  const std::string fresh = dir + "/." + kBackendName + ".new";
  // A temporary link left from an earlier run would make symlink fail, so it is removed first;
  // rename then replaces any existing entry in one step.
  unlink(fresh.c_str());
  if (symlink(program.c_str(), fresh.c_str()) == 0 && rename(fresh.c_str(), link.c_str()) == 0) {
    NoteInstalled(link);  // removing the suite removes the link too
    return;
  }
  // Saved because the cleanup unlink may change errno before it is reported.
  const int error = errno;
  unlink(fresh.c_str());
  ErrorMsg(kLevelWarning, 0, "cannot link the print-service backend %s to %s: %s", link.c_str(),
           program.c_str(), std::strerror(error));
}

}  // namespace vprint
