/*
 * Reads facts about processes from /proc. ReadProcess parses the one-line stat file, which the
 * scans and the orphan test build on; ProcessUser and RunsThisProgram read the status file and the
 * exe link.
 */
#include "daemon/processes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/uniquefd.hpp"

namespace vprint {

bool ReadProcess(long pid, ProcessInfo& info) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // The name is taken between the first '(' and the last ')' because a name may itself hold ')' or
  // spaces.
  size_t open = text.find('('), close = text.rfind(')');
  // close + 2 skips ") "; at least one character must follow it.
  if (open == std::string::npos || close == std::string::npos || close + 2 >= text.size()) return false;
  info.pid = pid;
  info.name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 2));
  long group = 0;
  rest >> info.state >> info.parent >> group >> info.session;
  return true;
}

void ForEachNamedProcess(const char* name, const std::function<void(const ProcessInfo&)>& visit) {
  UniqueFd proc(open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // fdopendir gets a duplicate because closedir closes that one, while UniqueFd closes its own.
  DIR* dir = proc.valid() ? fdopendir(dup(proc.get())) : nullptr;
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    // Non-numeric entries such as "self" give 0 and are skipped.
    long pid = std::atol(entry->d_name);
    ProcessInfo info;
    if (pid > 0 && pid != getpid() && ReadProcess(pid, info) && info.name == name && info.state != 'Z')
      visit(info);
  }
  closedir(dir);
}

bool IsOrphanSender(const ProcessInfo& info) {
  ProcessInfo leader;
  // The leader counts as gone when it cannot be read or is a zombie; the daemon's parent is never
  // taken.
  return info.session > 0 && info.session != info.pid && info.pid != getppid() &&
         !(ReadProcess(info.session, leader) && leader.state != 'Z');
}

uid_t ProcessUser(long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream ids(line.substr(4));
    long real = -1, effective = -1;
    ids >> real >> effective;
    // The Uid line lists real, then effective ids; the second is returned.
    return static_cast<uid_t>(effective);
  }
  return static_cast<uid_t>(-1);
}

bool RunsThisProgram(long pid) {
  struct stat own, other;
  std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  return stat("/proc/self/exe", &own) == 0 && stat(exe.c_str(), &other) == 0 && own.st_dev == other.st_dev &&
         own.st_ino == other.st_ino;
}

}  // namespace vprint
