/*
 * Reads an administrator-named PPD or settings file into memory with the real user's rights, and
 * checks it. ReadSourceFile opens the file once through OpenAsRealUser and uses fstat to require a
 * regular file. It then switches the descriptor to blocking reads and reads at most kSourceFileMax
 * bytes with ReadAll. The text is accepted only if LooksLike matches the requested kind. Every
 * failure becomes one sentence from OpenProblem or KindName and leaves content empty.
 */
#include "admin/sourcefile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "common/uniquefd.hpp"

namespace vprint {

namespace {

constexpr char kPpdHeader[] = "*PPD-Adobe";

// Opens path for reading with the real user's and group's rights: a
// program started with other effective ids must not read for its caller
// what the caller may not read. The effective ids are restored afterwards.
int OpenAsRealUser(const std::string& path) {
  // O_NOFOLLOW makes a symbolic link fail with ELOOP. O_NONBLOCK keeps a FIFO from blocking the
  // open before fstat rejects it. O_NOCTTY keeps a terminal from becoming the controlling
  // terminal.
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const uid_t euid = geteuid(), ruid = getuid();
  const gid_t egid = getegid(), rgid = getgid();
  if (euid == ruid && egid == rgid) return open(path.c_str(), flags);
  // The group is changed first, because after seteuid to an unprivileged user the process could no
  // longer change its group. Any failure is reported as EPERM before anything is opened.
  if (setegid(rgid) != 0 || seteuid(ruid) != 0) {
    errno = EPERM;
    return -1;
  }
  int fd = open(path.c_str(), flags);
  // The open's errno is saved because the restoring calls can overwrite it.
  int saved = errno;
  // Restored in reverse order: the user id first, so the process again has the rights to set its
  // group back. If either call fails, the descriptor is closed and EPERM is reported.
  if (seteuid(euid) != 0 || setegid(egid) != 0) {
    if (fd >= 0) close(fd);
    fd = -1;
    saved = EPERM;
  }
  errno = saved;
  return fd;
}

std::string OpenProblem(const std::string& path, int error) {
  // Errors from open, fstat and read all arrive here. Unlisted ones, such as EFBIG from ReadAll,
  // are shown with the system's own text.
  switch (error) {
    case ELOOP:
      return path + " is a symbolic link: name the file itself";
    case EACCES:
    case EPERM:
      return "you may not read " + path;
    case ENXIO:
      return path + " is not a regular file";
    default:
      return "cannot read " + path + ": " + std::strerror(error);
  }
}

const char* KindName(SourceKind kind) {
  return kind == SourceKind::kPpd ? "a PPD file (its first line begins *PPD-Adobe)"
                                  : "a settings file (its first line is a menu entry, such as 0[1] 2 0)";
}

bool ReadAll(int fd, std::string* content) {
  content->clear();
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    // The limit is checked before appending, so an oversized file fails with EFBIG and no more
    // than kSourceFileMax bytes are ever held. A file of exactly that size is accepted.
    if (content->size() + static_cast<size_t>(got) > kSourceFileMax) {
      errno = EFBIG;
      return false;
    }
    content->append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

bool LooksLike(SourceKind kind, const std::string& text) {
  // sizeof counts the terminating NUL, hence the minus 1. compare on a shorter text simply reports
  // a mismatch.
  if (kind == SourceKind::kPpd) return text.compare(0, sizeof kPpdHeader - 1, kPpdHeader) == 0;
  // A stored menu entry: "index[value] kind state" or a block "index{".
  size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  // At least one digit must be followed directly by '[' or '{': "0[1] 2 0" and "12{" pass, while
  // "[1]" and "12" do not.
  return digits > 0 && digits < text.size() && (text[digits] == '[' || text[digits] == '{');
}

bool ReadSourceFile(const std::string& path, SourceKind kind, std::string* content, std::string* problem) {
  UniqueFd fd(OpenAsRealUser(path));
  if (!fd.valid()) return *problem = OpenProblem(path, errno), false;
  struct stat info;
  if (fstat(fd.get(), &info) != 0) return *problem = OpenProblem(path, errno), false;
  if (!S_ISREG(info.st_mode)) return *problem = path + " is not a regular file", false;
  int flags = fcntl(fd.get(), F_GETFL);
  // Non-blocking mode is cleared only after the file is known to be regular, so reads wait
  // normally. A failing F_GETFL leaves the flags unchanged.
  if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  if (!ReadAll(fd.get(), content)) {
    // content is cleared on each failure, so a caller never sees part of a file.
    content->clear();
    return *problem = OpenProblem(path, errno), false;
  }
  if (!LooksLike(kind, *content)) {
    content->clear();
    return *problem = path + " is not " + KindName(kind), false;
  }
  return true;
}

}  // namespace vprint
