#include "spool/statusfile.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "spool/spool.hpp"
#include "spool/spoolfile.hpp"

namespace vprint {

namespace {

// Fresh names tried before giving up (each one is created exclusively, so
// a name planted in advance only costs one try).
constexpr int kFreshNameTries = 8;

bool IsOwnFile(const struct stat& info) {
  return info.st_nlink == 1 && info.st_uid == geteuid();
}

bool IsOwnWatcher(const struct stat& info) {
  return S_ISFIFO(info.st_mode) && IsOwnFile(info);
}

// "<dir>/<dot name of base>.<what>.<8 hex digits>": a name beside path that
// no reader takes for a job or for the status file.
std::string HiddenBeside(const std::string& path, const char* what) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || base[0] != '.') base = "." + base;
  static unsigned int counter = 0;
  unsigned int tag = 0;
  if (getrandom(&tag, sizeof tag, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof tag))
    tag = static_cast<unsigned int>(getpid()) * 2654435761u + ++counter;
  char tail[16];
  std::snprintf(tail, sizeof tail, ".%08x", tag);
  return dir + "/" + base + "." + what + tail;
}

// Puts the new file in place of whatever holds the name. A rename replaces
// a file, link or FIFO there in one step (a hard link planted there only
// loses that name); a directory cannot be replaced, so it is first renamed
// aside under a dot name.
bool RenameIntoPlace(const std::string& fresh, const std::string& path) {
  if (rename(fresh.c_str(), path.c_str()) == 0) return true;
  if (errno != EISDIR && errno != ENOTEMPTY && errno != EEXIST) return false;
  std::string aside = HiddenBeside(path, "planted");
  return rename(path.c_str(), aside.c_str()) == 0 && rename(fresh.c_str(), path.c_str()) == 0;
}

// A new empty status file of this process's user, created exclusively under
// a temporary name and renamed into place; open for writing.
UniqueFd CreateFreshStatusFile(const std::string& path) {
  for (int tries = 0; tries < kFreshNameTries; ++tries) {
    std::string fresh = HiddenBeside(path, "new");
    UniqueFd fd(open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                     kStatusFileMode));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return UniqueFd();
    }
    // The mode holds whatever the umask: readers of other users need it.
    if (fchmod(fd.get(), kStatusFileMode) == 0 && RenameIntoPlace(fresh, path)) return fd;
    unlink(fresh.c_str());
    return UniqueFd();
  }
  return UniqueFd();
}

}  // namespace

UniqueFd OpenOwnStatusFile(const std::string& path, bool* isStream) {
  *isStream = false;
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info;
  if (fd.valid() && fstat(fd.get(), &info) == 0) {
    if (S_ISREG(info.st_mode) && IsOwnFile(info)) return fd;
    if (IsOwnWatcher(info)) {
      *isStream = true;
      return fd;
    }
  } else if (!fd.valid() && errno == ENXIO && lstat(path.c_str(), &info) == 0 && IsOwnWatcher(info)) {
    return UniqueFd();  // the watcher's FIFO has no reader now: nothing to tell
  }
  fd.Reset();
  return CreateFreshStatusFile(path);
}

bool WriteOwnStatusFile(const std::string& path, const char* text, size_t length) {
  bool isStream = false;
  UniqueFd fd = OpenOwnStatusFile(path, &isStream);
  if (!fd.valid()) return false;
  if (isStream) return write(fd.get(), text, length) == static_cast<ssize_t>(length);
  return ftruncate(fd.get(), 0) == 0 && pwrite(fd.get(), text, length, 0) == static_cast<ssize_t>(length);
}

namespace {

// At most kStatusTextMax bytes of the status file, opened as a spool file
// that belongs to owner (kAnyOwner: to anyone).
std::string ReadStatusOf(const std::string& printerDir, uid_t owner) {
  UniqueFd fd = OpenSpoolFile(StatusFilePath(printerDir), nullptr, owner);
  if (!fd.valid()) return "";
  std::string text(kStatusTextMax, '\0');
  size_t held = 0;
  while (held < text.size()) {
    ssize_t got = read(fd.get(), text.data() + held, text.size() - held);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    held += static_cast<size_t>(got);
  }
  text.resize(held);
  return text;
}

}  // namespace

std::string ReadStatusText(const std::string& printerDir) {
  return ReadStatusOf(printerDir, geteuid());
}

std::string ReadShownStatusText(const std::string& printerDir) {
  return ReadStatusOf(printerDir, kAnyOwner);
}

}  // namespace vprint
