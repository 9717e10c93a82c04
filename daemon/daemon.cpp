#include "daemon/daemon.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/pool.hpp"
#include "common/seams.hpp"
#include "daemon/jobtable.hpp"
#include "daemon/scan.hpp"

namespace vprint {

namespace {

// The pause between passes: 5 to 19 seconds from the unseeded generator.
int NextPauseSeconds() {
  return std::rand() % 15 + 5;
}

}  // namespace

bool AnotherDaemonRuns() {
  PoolStr ids(GetSysPsIdList(kDaemonName));
  if (!ids) return false;
  std::string own = std::to_string(getpid());
  std::string_view rest(ids.get());
  while (!rest.empty()) {
    size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    std::string_view id = rest.substr(0, rest.find(' '));
    if (id != own) return true;
    rest.remove_prefix(id.size());
  }
  return false;
}

void RunCycle(bool firstPass) {
  ScanSpoolTree(firstPass);
  ScaledSleep(NextPauseSeconds());
  if (JobList.Count > 0) ProcessCompletedOrDeadTasks();
}

int RunDaemon(int /*argc*/, char** argv) {
  SetMyName(argv[0]);
  InitSysCmdList();
  if (AnotherDaemonRuns()) return 0;
  pid_t daemon = fork();
  if (daemon != 0) return 0;  // the starter ends; a failed fork ends it too
  for (bool firstPass = true;; firstPass = false) RunCycle(firstPass);
}

}  // namespace vprint
