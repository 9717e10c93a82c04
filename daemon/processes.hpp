// The daemon's view of the process table (/proc): which processes carry
// the daemon's name, who leads their session, whose they are and what
// program they run.
//
// Trusts: the kernel's process table only. A process name is chosen by
// whoever starts the process, so a name alone proves nothing; the program
// file a process runs and its user are what the kernel says they are.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace vprint {

inline constexpr char kDaemonProgramName[] = "VPrintD";

struct ProcessInfo {
  std::string name;
  long pid = 0, parent = 0, session = 0;
  char state = '?';
};

// The fields of /proc/<pid>/stat; false when the process cannot be seen.
bool ReadProcess(long pid, ProcessInfo& info);
// Calls visit with every live process (not a zombie) of this name other
// than this one.
void ForEachNamedProcess(const char* name, const std::function<void(const ProcessInfo&)>& visit);
// A sender whose daemon is gone: not leading its session, and the leader of
// its session no longer there. A starter (this daemon's own, or one whose
// session lies outside this process's view) is none.
bool IsOrphanSender(const ProcessInfo& info);
// The process's effective user; -1 when it cannot be seen.
uid_t ProcessUser(long pid);
// True when the process runs the same program file as this process.
bool RunsThisProgram(long pid);

}  // namespace vprint
