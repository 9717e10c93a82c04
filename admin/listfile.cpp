/*
 * Reads, splits, rejoins and atomically rewrites the printer list, with a lock file beside it.
 * Callers take a ListLock, read the text with ReadWholeFile and split it with SplitListText into
 * entries that keep their exact bytes. They then edit or drop entries and pass JoinListText's
 * result to ReplaceFileAtomically. Splitting only groups lines and never alters them, so joining
 * unchanged entries gives back the original text.
 */
#include "admin/listfile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/files.hpp"
#include "common/uniquefd.hpp"

namespace vprint {

namespace {

bool ContinuesOnNextLine(const std::string& line) {
  // Only a backslash directly before the line feed continues a line; a blank after the backslash,
  // or a last line without a line feed, ends the entry.
  return line.size() >= 2 && line[line.size() - 2] == '\\' && line.back() == '\n';
}

std::string FirstWordOf(const std::string& text) {
  const char* separators = " \t\r\n";
  size_t start = text.find_first_not_of(separators);
  if (start == std::string::npos) return "";
  size_t end = text.find_first_of(separators, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

std::vector<ListEntryText> SplitListText(const std::string& text) {
  std::vector<ListEntryText> entries;
  int lineNo = 0;
  bool continues = false;
  // Each physical line keeps its "\n"; a final line without one runs to the end of the text.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    at = end;
    ++lineNo;
    if (!continues) entries.push_back({lineNo, "", ""});
    entries.back().Text += line;
    continues = ContinuesOnNextLine(line);
  }
  for (ListEntryText& entry : entries) entry.Queue = FirstWordOf(entry.Text);
  return entries;
}

std::string JoinListText(const std::vector<ListEntryText>& entries) {
  std::string text;
  for (const ListEntryText& entry : entries) text += entry.Text;
  return text;
}

bool ReadWholeFile(const std::string& path, std::string* text, bool missingIsEmpty) {
  text->clear();
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  // A missing file counts as empty text only when the caller asks for that; any other open failure
  // leaves errno for the caller's message. O_NONBLOCK keeps a FIFO at the path from blocking the
  // open.
  if (!fd.valid()) return missingIsEmpty && errno == ENOENT;
  char buffer[8192];
  for (;;) {
    ssize_t n = read(fd.get(), buffer, sizeof buffer);
    // Interrupted reads are retried; on a read error false is returned with the bytes read so far
    // in *text.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text->append(buffer, static_cast<size_t>(n));
  }
}

bool ReplaceFileAtomically(const std::string& path, const std::string& text, int newMode) {
  // The temporary file lies in the same directory, so the rename stays on one file system and
  // replaces the list in one step.
  std::string temp = path + ".XXXXXX";
  UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  struct stat old {};
  // An existing file passes on its permission bits and, when running as root, its owner and group;
  // only a new file gets newMode. fsync runs before the rename, so the content is on disk before
  // the name points at it.
  bool replaces = stat(path.c_str(), &old) == 0;
  bool ok = fchmod(fd.get(), replaces ? (old.st_mode & 07777) : static_cast<mode_t>(newMode)) == 0 &&
            (!replaces || geteuid() != 0 || fchown(fd.get(), old.st_uid, old.st_gid) == 0) &&
            WriteFully(fd.get(), text.data(), text.size()) && fsync(fd.get()) == 0;
  fd.Reset();
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  // errno is saved around unlink so the caller's message reports the step that failed.
  int saved = errno;
  unlink(temp.c_str());
  errno = saved;
  return false;
}

ListLock::ListLock(const std::string& listPath) {
  // Locks a separate file, not the list itself, so the lock survives the rename that replaces the
  // list. For a path without '/', rfind gives npos and npos + 1 is 0, which puts the lock in the
  // working directory.
  std::string lockPath = listPath.substr(0, listPath.rfind('/') + 1) + ".M6zzprinters.lock";
  fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  // flock blocks until other holders release the lock. If it fails, the descriptor is closed and
  // held() reports false. O_NOFOLLOW refuses a symbolic link at the lock's name.
  if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

ListLock::~ListLock() {
  // Closing the descriptor releases the flock.
  if (fd_ >= 0) close(fd_);
}

}  // namespace vprint
