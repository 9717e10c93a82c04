/*
 * Stops the print daemon. It gets the ids of processes named VPrintD from GetSysPsIdList, then
 * sends each one SIGKILL and prints a line for it. InitSysCmdList is called before the listing is
 * requested.
 */
#include "admin/stop.hpp"

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/cmdrun.hpp"
#include "common/pool.hpp"
#include "common/token.hpp"

namespace vprint {

namespace {

inline constexpr char kDaemonProcessName[] = "VPrintD";
inline constexpr char kMsgKilled[] = "killed VPrintD %s\n";
inline constexpr char kPermissionPrefix[] = "VPrintDStop ERROR";

}  // namespace

int StopDaemons() {
  InitSysCmdList();
  PoolStr ids(GetSysPsIdList(kDaemonProcessName));
  // No listing means there is nothing to stop, and that counts as success.
  if (!ids) return 0;
  for (std::string_view word : SplitWords(ids.get(), " ")) {
    std::string id(word);
    // atol turns a non-numeric word into 0. That word is skipped, as are negative ids, since kill
    // with such ids signals whole groups.
    pid_t pid = static_cast<pid_t>(std::atol(id.c_str()));
    if (pid <= 0) continue;  // never a process group
    // A process that ended since the listing counts as killed.
    if (kill(pid, SIGKILL) != 0 && errno == EPERM) {
      std::perror(kPermissionPrefix);
      return 1;
    }
    std::printf(kMsgKilled, id.c_str());
  }
  return 0;
}

}  // namespace vprint
