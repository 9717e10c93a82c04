// The command runner. Every program runs standard commands by their row in
// one table, ComList, resolved once per process (the search order is taken
// at start-up, the directories are read at the first use of the table). Each value that a format
// conversion inserts into a command line becomes one literal shell word
// (quoted), so no file name, title or user name can change a command; only
// the format's own text is shell syntax.
#pragma once

#include <cstdint>

namespace vprint {

struct ComEntry {
  const char* szName;     // command file name ("" in rows 0 and 1, null at the end)
  const char* szOptions;  // options that always follow the command
  const char* szPath;     // directory where it was found, null while unresolved
  int32_t Pause;          // seconds SysCmd sleeps after running it
};

inline constexpr int kComListSize = 50;

// Row indices of ComList.
enum CmdIndex : int {
  kCmdRaw = 0,      // the format is the whole command line (through system)
  kCmdRawPipe = 1,  // the format is the whole command line
  kCmdCancel = 2,
  kCmdCat = 3,
  kCmdChgrp = 4,
  kCmdChmod = 5,
  kCmdChown = 6,
  kCmdClear = 7,
  kCmdCompress = 8,
  kCmdCp = 9,
  kCmdCpRecursive = 10,
  kCmdEcho = 11,
  kCmdEjectForce = 12,
  kCmdEjectQuery = 13,
  kCmdFile = 14,
  kCmdLp = 15,
  kCmdLpc = 16,
  kCmdLpr = 17,
  kCmdLprm = 18,
  kCmdLpstat = 19,
  kCmdLs = 20,
  kCmdKill = 21,
  kCmdMv = 22,
  kCmdMkdir = 23,
  kCmdMore = 24,
  kCmdRm = 25,
  kCmdRmRecursive = 26,
  kCmdSh = 27,
  kCmdSleep = 28,
  kCmdTarCreate = 29,
  kCmdTarExtract = 30,
  kCmdTouch = 31,
  kCmdUncompress = 32,
  kCmdWhoami = 33,
  kCmdZcat = 34,
  kCmdAccept = 35,
  kCmdDisable = 36,
  kCmdEnable = 37,
  kCmdLpadmin = 38,
  kCmdLpfilter = 39,
  kCmdLpsched = 40,
  kCmdLpshut = 41,
  kCmdLpsystem = 42,
  kCmdPs = 43,
  kCmdReject = 44,
  kCmdPmadm = 45,
  kCmdSacadm = 46,
  kCmdVolcheck = 47,
  kCmdDf = 48,
};

// SysCmd modes.
inline constexpr int kCmdQuiet = 0;    // failures only returned
inline constexpr int kCmdWarning = 1;  // dot, command and output logged, "WARNING_MSG"
inline constexpr int kCmdFatal = 2;    // like 1, a failure ends the process (status 1)

inline constexpr int kCmdLineMax = 8191;  // longest command line that is run

struct ResponseLine {
  ResponseLine* pNext;
  char* szText;  // pool string: one output line as read, line feed included
};

// Resolves ComList from PATH and the built-in search list and sets SHELL.
// The directories are read when the table is first used (a command run,
// GetCmd, GetComEntry, FillCmdPaths), with PATH as it is now; SHELL names
// the directory that search takes sh from.
void InitSysCmdList();
// Resolves the entries found in one directory; 1 while some remain unresolved.
int FillCmdPaths(const char* directory);
// The table row, for inspection.
const ComEntry& GetComEntry(int index);

// Runs a command of the table; 0 for success, else an error number.
// A negative index turns the output pipe off for the rest of the process.
// A line longer than kCmdLineMax is not run (E2BIG), nor one whose format
// holds a conversion that cannot be quoted such as %n (EINVAL); both fail as
// a failed command of the mode does. A command that ran and ended with a
// failing status gives 256 + its status (no message), through the pipe and
// through system() alike; one ended by signal S gives 256 + 128 + S.
int SysCmd(int index, int mode, const char* format, ...) __attribute__((format(printf, 3, 4)));
// "%s/%s %s" of a resolved row as a pool string; null when unresolved.
char* GetCmd(int index);
// Output lines containing filter ("" keeps all), or null.
ResponseLine* GetCmdResponse(int index, const char* filter, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void FreeResponseList(ResponseLine* first);
// How the command of the last GetCmdResponse ended, as SysCmd reports it: 0,
// 256 + a failing status, or an error number when it could not be run.
int GetCmdResponseStatus();
// " pid1 pid2 " of the processes with this command name, or null.
char* GetSysPsIdList(const char* name);
// 1 when df ran (count set, 0 if no figure), 0 when it could not be run.
int GetDiskSpace(const char* path, uint32_t* count);

}  // namespace vprint
