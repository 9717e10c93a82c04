// Directory lists and small file helpers: listing a directory as a token
// list, looking up, reading and searching files, and the single output file
// of PutFileLine. Nothing here runs a command, so the command runner can
// list its directories with it; the helpers that run commands are in
// filecmds.
#include "common/files.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/errors.hpp"
#include "common/pool.hpp"
#include "common/textfile.hpp"
#include "common/uniquefd.hpp"

namespace vprint {

namespace {

constexpr int kSearchBufSize = 512;   // FileSearch's line buffer
constexpr int kOutputNameSize = 256;  // OutputFileName: at most 255 characters
constexpr int kOutputModeSize = 12;   // OutputFileMode: at most 11 characters

char FileSearchBuf[kSearchBufSize];  // the line FileSearch returns

FILE* pOut = nullptr;                  // PutFileLine's open stream
char OutputFileName[kOutputNameSize];  // the path it was opened with
char OutputFileMode[kOutputModeSize];  // the mode it was opened with

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool HasText(const char* text) {
  return text && *text;
}

// Directory part and last component of a path, by the rules of StripFn and
// StripPath but without their fixed buffers, so a long path is never looked
// up in a cut (and so different) directory.
std::string DirectoryPart(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string LastComponent(std::string_view path) {
  std::string_view last;
  for (size_t start = 0; start < path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) last = path.substr(start, end - start);
    start = end + 1;
  }
  return std::string(last.empty() ? path : last);
}

char* PoolCopy(const std::string& text) {
  auto* copy = static_cast<char*>(GetMem(static_cast<int32_t>(text.size() + 1)));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

int WriteOutput(const char* text) {
  if (!HasText(text)) return 0;
  if (std::fputs(text, pOut) < 0) return 0;
  return std::fflush(pOut) == 0 ? 1 : 0;
}

bool IsOpenOutput(const char* path, const char* mode) {
  return pOut && std::strcmp(path, OutputFileName) == 0 && std::strcmp(mode, OutputFileMode) == 0;
}

// A path or mode longer than the remembered name can hold is refused: a cut
// name would never match again and the next call would reopen (and with
// "wt" truncate) the file.
bool OpenOutput(const char* path, const char* mode) {
  CloseOutputFile();
  if (std::strlen(path) >= sizeof OutputFileName || std::strlen(mode) >= sizeof OutputFileMode) return false;
  std::strcpy(OutputFileName, path);
  std::strcpy(OutputFileMode, mode);
  pOut = std::fopen(path, mode);
  return pOut != nullptr;
}

}  // namespace

char* GetDirFileList(const char* directory) {
  if (!directory) return nullptr;
  DirHandle dir(opendir(directory));
  if (!dir) return nullptr;
  std::string list = " ";
  while (const char* name = ReadDir(dir.get())) {
    list += name;
    list += ' ';
  }
  return PoolCopy(list);
}

const char* ReadDir(DIR* dir) {
  struct dirent* entry = readdir(dir);
  return entry ? entry->d_name : nullptr;
}

// Entry names are compared whole and exactly, not through the blank-separated
// list, so that an entry such as "a b" is never taken for an entry "a".
int FindFile(const char* directory, const char* name) {
  std::string path = directory ? directory : "";
  std::string dir = HasText(name) ? path : DirectoryPart(path);
  std::string entry = HasText(name) ? std::string(name) : LastComponent(path);
  if (dir.empty()) dir = ".";
  if (entry.empty()) return 0;
  DirHandle handle(opendir(dir.c_str()));
  if (!handle) return 0;
  while (const char* found = ReadDir(handle.get())) {
    if (entry == found) return 1;
  }
  return 0;
}

long GetFileSize(const char* path) {
  struct stat info;
  if (!path || stat(path, &info) != 0) SysError("%s", "");
  return static_cast<long>(info.st_size);
}

// A path too long for LineBuf is refused rather than cut: a cut path would
// name another file.
int GetFileContent(const char* first, const char* name) {
  if (!first) return 0;
  std::string path = name ? std::string(first) + "/" + name : std::string(first);
  if (path.size() >= sizeof LineBuf) return 0;
  const UniqueFd fd(open(path.c_str(), O_RDONLY));
  if (!fd.valid()) return 0;
  ssize_t count = read(fd.get(), LineBuf, sizeof LineBuf - 1);
  LineBuf[count > 0 ? count : 0] = '\0';
  return 1;
}

const char* FileSearch(const char* path, const char* text, int level) {
  UniqueFile file(OpenFile(nullptr, path, "rt", level));
  if (!file) return nullptr;
  while (std::fgets(FileSearchBuf, kSearchBufSize - 1, file.get())) {
    if (!text || std::strstr(FileSearchBuf, text)) return FileSearchBuf;
  }
  return nullptr;
}

int PutFileLine(const char* path, const char* text, const char* mode) {
  if (!path || !mode) return 0;
  if (!IsOpenOutput(path, mode) && !OpenOutput(path, mode)) return 0;
  return WriteOutput(text);
}

void CloseOutputFile() {
  if (pOut) std::fclose(pOut);
  pOut = nullptr;
  OutputFileName[0] = '\0';
  OutputFileMode[0] = '\0';
}

// The user comes from the process itself (its real user id in the password
// database), never from a command found in PATH that a user could replace.
char* GetProcessUserName() {
  const passwd* entry = getpwuid(getuid());
  if (!entry || !entry->pw_name || !entry->pw_name[0]) return nullptr;
  return SaveStr("%s", entry->pw_name);
}

bool WriteFully(int fd, const void* data, size_t length) {
  const char* next = static_cast<const char*>(data);
  while (length > 0) {
    ssize_t written = write(fd, next, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

bool CopyAll(int from, int to) {
  char block[65536];
  for (;;) {
    const ssize_t got = read(from, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteFully(to, block, static_cast<size_t>(got))) return false;
  }
}

}  // namespace vprint
