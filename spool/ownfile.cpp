/*
 * Creates, rewrites and reads the daemon's bookkeeping files. OpenOwnAppendFile keeps a file only
 * when fstat shows a regular, singly linked file of this user; otherwise it moves the file aside
 * and creates a new one with O_EXCL. ReplaceOwnFile writes a fresh temporary sibling and renames
 * it over the target. ReadOwnFile reads through ReadSpoolFile and discards the text unless root or
 * this user owns the file.
 */
#include "spool/ownfile.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/files.hpp"
#include "spool/spoolfile.hpp"

namespace vprint {

namespace {

// O_NONBLOCK keeps open from waiting on a FIFO put under the name; it is cleared again once the
// file proves to be regular.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool IsOwnPlainFile(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == geteuid();
}

// Moves whatever lies at path out of the way; removes it when even that
// fails (a directory in the way of the aside name, say).
void MoveAside(const std::string& path) {
  std::string aside = path + ".planted";
  if (rename(path.c_str(), aside.c_str()) != 0) unlink(path.c_str());
}

std::string TemporarySibling(const std::string& path) {
  unsigned int value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value))
    value = static_cast<unsigned int>(getpid());
  char tag[16];
  std::snprintf(tag, sizeof tag, ".%08x", value);
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A dot is added only when the name does not already start with one: "/d/list" gives
  // "/d/.list.new.0000002a", and ".held.C1" gives ".held.C1.new.0000002a".
  return dir + (name[0] == '.' ? "" : ".") + name + ".new" + tag;
}

}  // namespace

UniqueFd OpenOwnAppendFile(const std::string& path, mode_t mode) {
  // The second try covers another process creating the name between the move aside and the
  // exclusive create.
  for (int tries = 0; tries < 2; ++tries) {
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_APPEND | kOpenFlags));
    if (fd.valid() && IsOwnPlainFile(fd.get())) {
      int flags = fcntl(fd.get(), F_GETFL);
      if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
      return fd;
    }
    // A file that opened but failed the check, or any open error other than a missing file, means
    // something else sits under the name.
    if (fd.valid() || errno != ENOENT) MoveAside(path);
    fd.Reset(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | kOpenFlags, mode));
    if (fd.valid()) {
      fchmod(fd.get(), mode);  // whatever the umask
      return fd;
    }
  }
  return UniqueFd();
}

bool ReplaceOwnFile(const std::string& path, const std::string& text, mode_t mode) {
  std::string temporary = TemporarySibling(path);
  UniqueFd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, mode));
  if (!fd.valid()) return false;
  bool written = fchmod(fd.get(), mode) == 0 && WriteFully(fd.get(), text.data(), text.size());
  // A failed close counts as a failed write, so a short file is never renamed into place.
  if (!fd.Close()) written = false;
  if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

bool IsTrustedOwner(uid_t owner) {
  return owner == 0 || owner == geteuid();
}

bool ReadOwnFile(const std::string& path, size_t max, std::string& text) {
  struct stat info;
  if (!ReadSpoolFile(path, max, text, nullptr, &info)) return false;
  if (IsTrustedOwner(info.st_uid)) return true;
  text.clear();
  return false;
}

}  // namespace vprint
