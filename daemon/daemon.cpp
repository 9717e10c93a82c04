#include "daemon/daemon.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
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
#include "daemon/control.hpp"
#include "daemon/instance.hpp"
#include "daemon/jobtable.hpp"
#include "daemon/orphans.hpp"
#include "daemon/scan.hpp"
#include "daemon/takeover.hpp"
#include "daemon/wakeup.hpp"
#include "spool/printers.hpp"
#include "spool/spool.hpp"

namespace vprint {

namespace {

// The longest pause between passes: 5 to 19 seconds from the unseeded
// generator.
int NextPauseSeconds() {
  return std::rand() % 15 + 5;
}

// A daemon that runs without the lock (none could be opened) gives way as
// soon as another daemon holds it: its senders are ended (their jobs stay
// and go out again from the lock holder) and it ends.
void YieldToLockHolder() {
  if (DaemonLockHeld() || TakeDaemonLock() != kLockHeld) return;
  DaemonLog("another daemon holds the lock; this one ends");
  for (PrintLink* record = JobList.pHead; record; record = record->pNext)
    if (record->Pid > 0) kill(record->Pid, SIGTERM);
  std::exit(0);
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

void RunCycle(bool firstPass) {
  ScanSpoolTree(firstPass);
  long pause = ScaledMillis(NextPauseSeconds());
  long retry = MillisUntilNextRetry();
  if (retry >= 0) pause = std::min(pause, retry);
  long orphanLook = MillisUntilOrphanLook();
  if (orphanLook >= 0) pause = std::min(pause, orphanLook);
  WaitForWork(pause);
  ProcessCompletedOrDeadTasks();
  EndStalledOrphans();
}

int RunDaemon(int /*argc*/, char** argv) {
  SetMyName(argv[0]);
  InitSysCmdList();
  FindOwnDirectory(argv[0]);
  PlaceDaemonLockFile();
  // A free lock may still have a daemon serving without it, which gives way
  // to any holder: a starter holding the lock only while it looks would end
  // that daemon, and then end itself. So while the lock is free, a serving
  // daemon is looked for before the lock is tried. A held lock (the common
  // case: a front end starts a daemon after every job) needs no look.
  if (!DaemonLockInUse() && AnotherDaemonServes()) return 0;
  int lock = TakeDaemonLock();
  if (lock == kLockHeld || AnotherDaemonServes()) return 0;
  std::fflush(nullptr);  // nothing buffered is written twice
  pid_t daemon = fork();
  if (daemon != 0) return 0;  // the starter ends; a failed fork ends it too
  DetachFromStarter();
  if (std::string note = TakeOverNote(); !note.empty()) DaemonLog("%s", note.c_str());
  WatchOrphanSenders();
  StartWakeUps();
  OpenControlSocket();
  for (bool firstPass = true;; firstPass = false) {
    YieldToLockHolder();
    KeepLogBounded();
    RunCycle(firstPass);
  }
}

}  // namespace vprint
