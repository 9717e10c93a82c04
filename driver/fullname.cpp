// File name completion for the front end's command line. The names are
// untrusted text: they are only joined to a directory, never interpreted,
// and a result that does not fit the name buffer is refused, not cut.
#include "driver/fullname.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/errors.hpp"
#include "common/paths.hpp"
#include "common/pool.hpp"
#include "common/vprintbase.hpp"

namespace vprint {

namespace {

char* pSourceDir = nullptr;  // pool copy of VPrintFileSourceDir, or null

// The limit is on the completed name, directory included, so the message
// says how long that came out and how much of it the user's own name may
// take in this directory: the name as typed may be far shorter than the limit.
constexpr char kMsgNameTooLong[] = "file name too long: %s is %d characters; a file name holds at most %d\n";
constexpr char kMsgCompletedNameTooLong[] =
    "file name too long: %s is %d characters with its directory %s; a file name "
    "holds at most %d characters with its directory, so at most %d here\n";

// Joins the parts into one pool string, refusing results that do not fit.
char* JoinName(const char* original, const char* head, const char* separator, const char* tail) {
  char buffer[kFullNameSize];
  const int length = std::snprintf(buffer, sizeof buffer, "%s%s%s", head, separator, tail);
  if (length >= kFullNameSize && *head == '\0') {
    ErrorMsg(kLevelFatal, 1, kMsgNameTooLong, original, length, kFullNameSize - 1);
  }
  if (length < 0 || length >= kFullNameSize) {
    // What the user's name may have: the room the directory leaves, plus the
    // part of the name that the completion dropped (the dot of "./x").
    const int prefix = static_cast<int>(std::strlen(head) + std::strlen(separator));
    const int dropped = static_cast<int>(std::strlen(original) - std::strlen(tail));
    const int room = std::max(0, kFullNameSize - 1 - prefix + dropped);
    ErrorMsg(kLevelFatal, 1, kMsgCompletedNameTooLong, original, length, head, kFullNameSize - 1, room);
  }
  return SaveStr("%s", buffer);
}

// The directory relative names are completed from.
const char* BaseDirectory(char* cwdBuffer, size_t size) {
  if (pSourceDir) return pSourceDir;
  if (getcwd(cwdBuffer, size) == nullptr) SysError("getcwd");
  return cwdBuffer;
}

char* CompleteHomeName(const char* name) {
  PoolStr home(GetEnv("HOME"));
  if (!home) ErrorMsg(kLevelFatal, 1, "%s", kMsgNoHome);
  if (name[1] != '/') ErrorMsg(kLevelFatal, 1, kMsgSlashAfterTilde, name);
  if (name[2] == '\0') ErrorMsg(kLevelFatal, 1, kMsgFilenameAfterTilde, name);
  return JoinName(name, home.get(), "/", name + 2);
}

}  // namespace

void SetSourceDir(const char* directory) {
  PutMem(pSourceDir);
  pSourceDir = directory ? SaveStr("%s", directory) : nullptr;
}

const char* SourceDir() {
  return pSourceDir;
}

char* GenFullName(const char* name) {
  if (name == nullptr) return SaveStr("%s", "");
  if (name[0] == '/') return JoinName(name, "", "", name);
  if (name[0] == '~') return CompleteHomeName(name);
  char cwd[kCwdSize];
  const char* base = BaseDirectory(cwd, sizeof cwd);
  // "./x" loses only its dot; "../x" and every other name keep their text.
  if (std::strncmp(name, "./", 2) == 0) return JoinName(name, base, "", name + 1);
  return JoinName(name, base, "/", name);
}

}  // namespace vprint
