// The command runner: runs the rows of ComList through the shell.
//
// Commands are found once per process in the directories of PATH and then
// of the built-in search list (only the latter in a set-user-ID process, so
// a caller's PATH cannot choose what a privileged program runs). The search
// order is taken at InitSysCmdList, the directories are read when a program
// first needs a row of the table: most runs of the front end, vprm and vpq
// run no command at all and so never read them. Values
// inserted by a caller's format become literal shell words (shellquote);
// the row's directory, name and options and the format's own text are shell
// syntax. A command line that would be longer than kCmdLineMax characters
// is never run: a cut line could mean something else.
#include "common/cmdrun.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/logfile.hpp"
#include "common/paths.hpp"
#include "common/pool.hpp"
#include "common/seams.hpp"
#include "common/shellquote.hpp"
#include "common/token.hpp"
#include "common/uniquefd.hpp"
#include "common/vprintbase.hpp"

namespace vprint {

namespace {

// The command table; szPath is filled in by InitSysCmdList.
ComEntry ComList[kComListSize] = {
    {"", "", nullptr, 1},          {"", "", nullptr, 1},           {"cancel", "", nullptr, 2},
    {"cat", "", nullptr, 1},       {"chgrp", "", nullptr, 1},      {"chmod", "", nullptr, 1},
    {"chown", "", nullptr, 1},     {"clear", "", nullptr, 0},      {"compress", "", nullptr, 1},
    {"cp", "-p", nullptr, 1},      {"cp", "-pr", nullptr, 1},      {"echo", "", nullptr, 1},
    {"eject", "-f", nullptr, 1},   {"eject", "-q", nullptr, 1},    {"file", "", nullptr, 0},
    {"lp", "", nullptr, 1},        {"lpc", "", nullptr, 1},        {"lpr", "", nullptr, 1},
    {"lprm", "", nullptr, 1},      {"lpstat", "", nullptr, 1},     {"ls", "", nullptr, 1},
    {"kill", "-KILL", nullptr, 1}, {"mv", "-f", nullptr, 1},       {"mkdir", "-p", nullptr, 1},
    {"more", "", nullptr, 1},      {"rm", "-f", nullptr, 1},       {"rm", "-rf", nullptr, 1},
    {"sh", "", nullptr, 0},        {"sleep", "", nullptr, 0},      {"tar", "cvfp", nullptr, 1},
    {"tar", "xvfp", nullptr, 1},   {"touch", "", nullptr, 1},      {"uncompress", "", nullptr, 1},
    {"whoami", "", nullptr, 1},    {"zcat", "", nullptr, 1},       {"accept", "", nullptr, 1},
    {"disable", "", nullptr, 1},   {"enable", "", nullptr, 1},     {"lpadmin", "", nullptr, 1},
    {"lpfilter", "", nullptr, 1},  {"lpsched", "", nullptr, 1},    {"lpshut", "", nullptr, 1},
    {"lpsystem", "", nullptr, 1},  {"ps", "-e", nullptr, 1},       {"reject", "", nullptr, 1},
    {"pmadm", "", nullptr, 1},     {"sacadm", "", nullptr, 1},     {"volcheck", "", nullptr, 1},
    {"df", "-k", nullptr, 0},      {nullptr, nullptr, nullptr, 0},
};

// Built-in search list, searched after PATH (and alone in a set-user-ID process).
constexpr char SearchPaths[] = "/usr/bin:/usr/ucb:/usr/sbin:/bin:/sbin:/usr/lib:/usr/lib/lp";

// Directory used for SHELL when no sh was found in any search directory.
constexpr char kFallbackShellDir[] = "/bin";

// On at start; the first SysCmd with index 0 or a negative index turns it
// off for the rest of the process (commands then run through system()).
bool flPipeOutput = true;

// Texts that must outlive every use: resolved directories and the SHELL
// environment entry (putenv keeps the pointer).
std::deque<std::string> KeptTexts;

// The search that InitSysCmdList asked for and the first use of the table
// carries out: PATH as it was then (absent in a set-user-ID process).
bool searchPending = false;
std::optional<std::string> searchPath;

constexpr int kSysCmdReadSize = kCmdLineMax + 1;  // output lines of SysCmd
constexpr int kResponseReadSize = 4096;           // output lines of GetCmdResponse
constexpr char kWordDelims[] = " \t\n";

// Result of a command that ran but ended with a failing status through
// system(): beyond the error-number range, so it is returned silently.
constexpr int kCommandStatusBase = 256;

// What the last GetCmdResponse's command ended with, as SysCmd reports it.
int lastResponseStatus = 0;

const char* Keep(std::string_view text) {
  return KeptTexts.emplace_back(text).c_str();
}

bool IsTableRow(int index) {
  return index >= 0 && index < kComListSize - 1;
}

// Calls visit with each non-empty directory of a colon-separated list, in
// order, while it returns true.
template <class Visit>
void ForEachDirectory(std::string_view list, Visit visit) {
  while (!list.empty()) {
    size_t colon = list.find(':');
    std::string dir(list.substr(0, colon));
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    if (!dir.empty() && !visit(dir)) return;
  }
}

// Resolves the rows found in one listed directory; 1 while some remain
// unresolved (also when the directory cannot be listed).
int FillFromDirectory(const char* directory) {
  PoolStr listing(GetDirFileList(directory));
  if (!listing) return 1;
  const char* kept = nullptr;
  int unresolved = 0;
  for (int i = 2; ComList[i].szName && *ComList[i].szName; ++i) {
    ComEntry& entry = ComList[i];
    if (!entry.szPath && FindToken(entry.szName, listing.get())) {
      if (!kept) kept = Keep(directory);
      entry.szPath = kept;
    }
    if (!entry.szPath) unresolved = 1;
  }
  return unresolved;
}

// Walks the directories while entries remain unresolved; returns the last
// FillFromDirectory result (1 when nothing was searched).
int SearchDirectories(std::string_view list) {
  int unresolved = 1;
  ForEachDirectory(list, [&](const std::string& dir) {
    unresolved = FillFromDirectory(dir.c_str());
    return unresolved != 0;
  });
  return unresolved;
}

// Carries out the search InitSysCmdList asked for, once.
void ResolvePending() {
  if (!searchPending) return;
  searchPending = false;
  int unresolved = searchPath ? SearchDirectories(*searchPath) : 1;
  if (unresolved) SearchDirectories(SearchPaths);
}

// True when the search would take sh from dir: dir can be listed and has an
// entry of that name (of whatever kind, as in a listing).
bool ListsShell(const std::string& dir) {
  struct stat info;
  if (fstatat(AT_FDCWD, (dir + "/sh").c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  UniqueFd listable(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return listable.valid();
}

// The directory the search takes sh from, found without reading the
// directories: the first of the search order that has it. Every other row
// of the table may still be unresolved then, so the search order goes on
// into the built-in list exactly where the search would.
const char* ShellDirectory() {
  if (ComList[kCmdSh].szPath) return ComList[kCmdSh].szPath;
  std::string found;
  auto probe = [&](const std::string& dir) {
    if (ListsShell(dir)) found = dir;
    return found.empty();
  };
  if (searchPath) ForEachDirectory(*searchPath, probe);
  if (found.empty()) ForEachDirectory(SearchPaths, probe);
  return found.empty() ? nullptr : Keep(found);
}

void PutShellVariable() {
  const char* dir = ShellDirectory();
  std::string entry = "SHELL=" + std::string(dir ? dir : kFallbackShellDir) + "/sh ";
  putenv(const_cast<char*>(Keep(entry)));
}

[[noreturn]] void ExitUnresolved(int index) {
  std::fflush(stdout);
  std::fprintf(stderr, kMsgUnresolvedCommand, ComList[index].szName);
  std::exit(0);
}

// "dir/name options " of a table row; rows 0 and 1 start empty. An
// unresolved row ends the process.
std::string CommandPrefix(int index) {
  if (index < 2) return {};
  ResolvePending();
  const ComEntry& entry = ComList[index];
  if (!entry.szPath) ExitUnresolved(index);
  return std::string(entry.szPath) + "/" + entry.szName + " " + entry.szOptions + " ";
}

// The caller's format appended to the row's prefix; 0 or an error number
// when the line must not be run.
int BuildCommandLine(std::string& line, int index, const char* format, va_list args) {
  line = CommandPrefix(index);
  if (!AppendShellFormat(line, format, args)) return EINVAL;
  if (line.size() > static_cast<size_t>(kCmdLineMax)) return E2BIG;
  return 0;
}

int CurrentErrorOr(int fallback) {
  return errno ? errno : fallback;
}

bool IsLoggingMode(int mode) {
  return mode == kCmdWarning || mode == kCmdFatal;
}

// The result of a command from its wait status (of pclose or system): 0
// when it ended with status 0; a command that ran and failed has no error
// number of its own, so it is reported beyond the error-number range (see
// kCommandStatusBase) and the caller sees the real status either way.
int CommandResult(int status) {
  if (status == 0) return 0;
  if (status == -1) return CurrentErrorOr(ECHILD);
  if (WIFEXITED(status)) return kCommandStatusBase + WEXITSTATUS(status);
  return kCommandStatusBase + 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

int RunThroughPipe(std::string line, int mode) {
  line += " 2>&1 \n";
  std::fflush(nullptr);
  errno = 0;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return CurrentErrorOr(EIO);
  char buffer[kSysCmdReadSize];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    if (IsLoggingMode(mode)) PutLogMsg("%s", buffer);
  }
  errno = 0;
  return CommandResult(pclose(pipe));
}

int RunThroughSystem(const std::string& line) {
  std::fflush(nullptr);
  errno = 0;
  return CommandResult(std::system(line.c_str()));
}

bool IsReportedError(int result) {
  return result >= 1 && result <= 151 && result != EINTR;
}

void ReportFailure(int result, int mode) {
  if (!IsLoggingMode(mode) || !IsReportedError(result)) return;
  const char* text = std::strerror(result);
  if (!text) return;
  const char* label = mode == kCmdFatal ? kMsgLabelError : kMsgLabelWarning;
  PutLogMsg("%s: %s\n", label, text);
  if (mode != kCmdFatal) return;
  std::printf("%s: %s\n", label, text);
  std::exit(1);
}

int RunCommandLine(const std::string& line, int mode) {
  if (IsLoggingMode(mode)) {
    std::fputs(".", stdout);
    std::fflush(stdout);
    PutLogMsg("%s\n", line.c_str());
  }
  return flPipeOutput ? RunThroughPipe(line, mode) : RunThroughSystem(line);
}

ResponseLine* AppendResponse(ResponseLine** tail, const char* text) {
  auto* node = GetMemOf<ResponseLine>();
  if (!node) return nullptr;
  node->pNext = nullptr;  // set, not taken from the pool's fill: the list ends here
  node->szText = SaveStr("%s", text);
  *tail = node;
  return node;
}

ResponseLine* ReadResponse(FILE* pipe, const char* filter) {
  ResponseLine* first = nullptr;
  ResponseLine** tail = &first;
  char buffer[kResponseReadSize];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    if (filter && *filter && !std::strstr(buffer, filter)) continue;
    ResponseLine* node = AppendResponse(tail, buffer);
    if (node) tail = &node->pNext;
  }
  return first;
}

// Appends text to Line, cut so that Line stays terminated.
void AppendToLine(std::string_view text) {
  size_t used = std::strlen(Line);
  size_t room = sizeof Line - 1 - used;
  size_t count = text.size() < room ? text.size() : room;
  std::memcpy(Line + used, text.data(), count);
  Line[used + count] = '\0';
}

// Index of the free-space column in a df header, or -1.
int FreeSpaceColumn(const char* header) {
  int column = 0;
  for (const char* word = GetToken(header, kWordDelims); word;
       word = GetToken(nullptr, kWordDelims), ++column) {
    if (strcasecmp(word, "avail") == 0 || strcasecmp(word, "available") == 0) return column;
  }
  return -1;
}

// Kilobytes as bytes, held to the largest count the 32-bit result takes.
uint32_t KilobytesToBytes(const char* figure) {
  constexpr unsigned long long kMax = UINT32_MAX;
  unsigned long long bytes = 0;
  for (const char* p = figure; *p >= '0' && *p <= '9'; ++p) {
    bytes = bytes * 10 + static_cast<unsigned>(*p - '0');
    if (bytes > kMax) return UINT32_MAX;
  }
  bytes *= 1024;
  return bytes > kMax ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

}  // namespace

void InitSysCmdList() {
  searchPath.reset();
  if (!IsSetUidProcess()) {
    PoolStr path(GetEnv("PATH"));
    if (path) searchPath = path.get();
  }
  searchPending = true;
  PutShellVariable();
}

int FillCmdPaths(const char* directory) {
  ResolvePending();
  return FillFromDirectory(directory);
}

const ComEntry& GetComEntry(int index) {
  ResolvePending();
  return IsTableRow(index) ? ComList[index] : ComList[kComListSize - 1];
}

int SysCmd(int index, int mode, const char* format, ...) {
  if (index <= 0) flPipeOutput = false;
  if (index < 0) index = -index;
  if (!IsTableRow(index)) return EINVAL;
  std::string line;
  va_list args;
  va_start(args, format);
  int result = BuildCommandLine(line, index, format, args);
  va_end(args);
  bool ran = result == 0;
  if (ran) result = RunCommandLine(line, mode);
  ReportFailure(result, mode);
  if (ran && ComList[index].Pause != 0) ScaledSleep(ComList[index].Pause);
  return result;
}

char* GetCmd(int index) {
  ResolvePending();
  if (!IsTableRow(index) || !ComList[index].szPath) return nullptr;
  const ComEntry& entry = ComList[index];
  return SaveStr("%s/%s %s", entry.szPath, entry.szName, entry.szOptions);
}

int GetCmdResponseStatus() {
  return lastResponseStatus;
}

ResponseLine* GetCmdResponse(int index, const char* filter, const char* format, ...) {
  lastResponseStatus = EINVAL;
  if (!IsTableRow(index)) return nullptr;
  ResolvePending();
  if (index != 0 && !ComList[index].szPath) ExitUnresolved(index);
  std::string line;
  va_list args;
  va_start(args, format);
  int refused = BuildCommandLine(line, index, format, args);
  va_end(args);
  if (refused) {
    errno = lastResponseStatus = refused;
    return nullptr;
  }
  std::fflush(nullptr);
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) {
    lastResponseStatus = CurrentErrorOr(EIO);
    return nullptr;
  }
  ResponseLine* first = ReadResponse(pipe, filter);
  lastResponseStatus = CommandResult(pclose(pipe));
  return first;
}

void FreeResponseList(ResponseLine* first) {
  while (first) {
    ResponseLine* next = first->pNext;
    PutMem(first->szText);
    PutMem(first);
    first = next;
  }
}

char* GetSysPsIdList(const char* name) {
  Line[0] = '\0';
  if (!name || !*name) return nullptr;
  ResponseLine* response = GetCmdResponse(kCmdPs, name, "%s", "");
  for (ResponseLine* node = response; node; node = node->pNext) {
    const char* command = GetTokenN(node->szText, kWordDelims, 4);
    if (!command || std::strcmp(command, name) != 0) continue;
    AppendToLine(" ");
    AppendToLine(GetTokenN(node->szText, kWordDelims, 1));
  }
  if (Line[0]) AppendToLine(" ");
  FreeResponseList(response);
  return Line[0] ? SaveStr("%s", Line) : nullptr;
}

int GetDiskSpace(const char* path, uint32_t* count) {
  Line[0] = '\0';
  if (!count) return 0;
  *count = 0;
  ResponseLine* response = GetCmdResponse(kCmdDf, "", "%s", path);
  if (!response) return 0;
  int column = FreeSpaceColumn(response->szText);
  if (column >= 0 && response->pNext) {
    const char* figure = GetTokenN(response->pNext->szText, kWordDelims, column + 1);
    if (figure) *count = KilobytesToBytes(figure);
  }
  FreeResponseList(response);
  return 1;
}

}  // namespace vprint
