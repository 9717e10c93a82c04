/*
 * Every open goes through OpenSpoolFile, which opens without following a link and without
 * blocking. It turns open errors into faults with FaultOfOpenError, then checks the fstat result
 * of that same descriptor with CheckOpenedFile. So the checks hold for the file that is later
 * read, even if the name is swapped meanwhile. ReadSpoolFile builds on it and accepts any owner,
 * while RemoveSpoolFile and ListSpoolDir work on names alone. Faults go out through Report, so
 * every caller may pass a null fault pointer.
 */
#include "spool/spoolfile.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vprint {

namespace {

SpoolFileFault FaultOfOpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return SpoolFileFault::kMissing;
    case ELOOP:  // the name is a symbolic link (O_NOFOLLOW)
    case ENXIO:  // a FIFO without writer or a device without its driver
    case EISDIR:
    case EWOULDBLOCK:
      return SpoolFileFault::kNotRegular;
    default:
      return SpoolFileFault::kUnreadable;
  }
}

// The order of the tests decides which fault is reported: a FIFO with two links gives kNotRegular,
// and a regular file with two links that belongs to someone else gives kSeveralLinks.
SpoolFileFault CheckOpenedFile(const struct stat& info, uid_t owner) {
  if (!S_ISREG(info.st_mode)) return SpoolFileFault::kNotRegular;
  if (info.st_nlink != 1) return SpoolFileFault::kSeveralLinks;
  if (owner != kAnyOwner && info.st_uid != owner) return SpoolFileFault::kForeignOwner;
  return SpoolFileFault::kNone;
}

void Report(SpoolFileFault* fault, SpoolFileFault value) {
  if (fault) *fault = value;
}

}  // namespace

// kUnreadable, and any value the switch does not list, reach the text after the switch.
const char* SpoolFileFaultText(SpoolFileFault fault) {
  switch (fault) {
    case SpoolFileFault::kNone:
      return "usable";
    case SpoolFileFault::kMissing:
      return "missing";
    case SpoolFileFault::kNotRegular:
      return "not a regular file";
    case SpoolFileFault::kSeveralLinks:
      return "more than one link";
    case SpoolFileFault::kForeignOwner:
      return "owned by another user";
    case SpoolFileFault::kUnreadable:
      break;
  }
  return "unreadable";
}

UniqueFd OpenSpoolFile(const std::string& path, SpoolFileFault* fault, uid_t owner, struct stat* info) {
  struct stat held;
  struct stat* status = info ? info : &held;
  // The status is zeroed first, so a caller's info holds zeros when the open itself fails and
  // fstat never ran.
  std::memset(status, 0, sizeof *status);
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    Report(fault, FaultOfOpenError(errno));
    return UniqueFd();
  }
  if (fstat(fd.get(), status) != 0) {
    Report(fault, SpoolFileFault::kUnreadable);
    return UniqueFd();
  }
  SpoolFileFault checked = CheckOpenedFile(*status, owner);
  // The fault is reported before the check result is acted on, so a usable file leaves kNone in
  // fault.
  Report(fault, checked);
  if (checked != SpoolFileFault::kNone) return UniqueFd();
  // Clearing O_NONBLOCK makes later reads wait for data like any plain read; if F_GETFL fails the
  // descriptor simply stays non-blocking.
  int flags = fcntl(fd.get(), F_GETFL);
  if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool ReadSpoolFile(const std::string& path, size_t max, std::string& text, SpoolFileFault* fault,
                   struct stat* info) {
  text.clear();
  UniqueFd fd = OpenSpoolFile(path, fault, kAnyOwner, info);
  if (!fd.valid()) return false;
  // The buffer is sized to max and shrunk to what arrived: with max 4095 and a 10-byte file, one
  // read gives 10, the next gives 0, and text ends 10 bytes long.
  text.resize(max);
  size_t held = 0;
  // A file longer than max is cut at max bytes and still counts as read.
  while (held < max) {
    ssize_t got = read(fd.get(), text.data() + held, max - held);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      text.clear();
      Report(fault, SpoolFileFault::kUnreadable);
      return false;
    }
    if (got == 0) break;
    held += static_cast<size_t>(got);
  }
  text.resize(held);
  return true;
}

// errno is left as unlink set it, for callers that report why.
bool RemoveSpoolFile(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

std::vector<std::string> ListSpoolDir(const std::string& directory, bool* ok) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  // ok is set before the early return, so an unreadable directory gives an empty list with ok
  // false.
  if (ok) *ok = dir != nullptr;
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

}  // namespace vprint
