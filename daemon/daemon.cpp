#include "daemon/daemon.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/paths.hpp"
#include "common/pool.hpp"
#include "common/seams.hpp"
#include "common/token.hpp"
#include "daemon/jobtable.hpp"
#include "daemon/scan.hpp"
#include "spool/printers.hpp"
#include "spool/spool.hpp"

namespace vprint {

namespace {

// The pause between passes: 5 to 19 seconds from the unseeded generator.
int NextPauseSeconds() {
  return std::rand() % 15 + 5;
}

// The installation directory, beside which the printer list lies: from the
// path the daemon was started by, or from the system when it was started by
// a bare name.
void FindOwnDirectory(const char* argv0) {
  std::string self;
  if (argv0 && !std::strchr(argv0, '/')) {
    char exe[4096];
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length > 0) self.assign(exe, static_cast<size_t>(length));
  }
  PoolStr toolPath(GetToolPath(self.empty() ? argv0 : self.c_str()));
  SetToolPath(toolPath.get());
}

}  // namespace

bool AnotherDaemonRuns() {
  PoolStr ids(GetSysPsIdList(kDaemonName));
  if (!ids) return false;
  std::string own = std::to_string(getpid());
  for (std::string_view id : SplitWords(ids.get(), " "))
    if (id != own) return true;
  return false;
}

// Many front ends may start a daemon at the same moment; by process name alone
// each would see the others and all would end, leaving the queue unserved.
// The lock lets exactly one of them go on. It is taken before the fork and
// the background child keeps it; exec'd commands do not inherit it.
int TakeDaemonLock() {
  std::string path = SpoolRoot() + "/.VPrintD.lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;  // held for the life of the daemon
  close(fd);
  return 0;
}

void RunCycle(bool firstPass) {
  ScanSpoolTree(firstPass);
  ScaledSleep(NextPauseSeconds());
  if (JobList.Count > 0) ProcessCompletedOrDeadTasks();
}

int RunDaemon(int /*argc*/, char** argv) {
  SetMyName(argv[0]);
  InitSysCmdList();
  FindOwnDirectory(argv[0]);
  int lock = TakeDaemonLock();
  if (lock == 0 || (lock < 0 && AnotherDaemonRuns())) return 0;
  pid_t daemon = fork();
  if (daemon != 0) return 0;  // the starter ends; a failed fork ends it too
  for (bool firstPass = true;; firstPass = false) RunCycle(firstPass);
}

}  // namespace vprint
