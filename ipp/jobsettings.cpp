/*
 * Builds a job's settings file from the queue's PPD, its stored settings and the job's choices,
 * running the helper only for a combination not seen since the cache was last emptied.
 * WriteJobSettingsFile looks the text up in gKept under a key from KeyOf, so a changed PPD or
 * stored file gives a new key instead of a stale text. On a miss, MakeSettingsText runs the helper
 * into a scratch file and reads it back, and WriteForAccount then creates the job's own file from
 * the text. gKept is shared by all jobs and is touched only under gKeptLock.
 */
#include "ipp/jobsettings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "ipp/settingshelper.hpp"

namespace vprint {

namespace {

constexpr size_t kMaxKept = 256;               // texts kept; all are dropped when full
constexpr size_t kMaxSettingsBytes = 1 << 20;  // a settings file is a few KiB

std::mutex gKeptLock;
std::map<std::string, std::string> gKept;  // guarded by gKeptLock

// "size mtime inode" of a file, "-" when there is none.
std::string Stamp(const std::string& path) {
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) return "-";
  return std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_ino);
}

// The key is both file names with their stamps, then each choice in order, one per line. A queue
// with no stored settings gives "" and "-" for it, and the same choices in another order make a
// different key.
std::string KeyOf(const std::string& ppd, const std::string& stored, const std::vector<PpdChoice>& choices) {
  std::string key = ppd + '\n' + Stamp(ppd) + '\n' + stored + '\n' + Stamp(stored) + '\n';
  for (const PpdChoice& choice : choices) key += choice.feature + '=' + choice.option + '\n';
  return key;
}

bool ReadSmallFile(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char buffer[8192];
  ssize_t n = 0;
  // Reading stops once the text passes kMaxSettingsBytes, leaving n at the last positive count, so
  // an oversized file returns false just as a read error does.
  while ((n = read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kMaxSettingsBytes)
    text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

// Creates path (never an existing file or link) with text, owned by the account.
bool WriteForAccount(const std::string& path, const std::string& text, const ProcessAccount& account) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = !account.drop || fchown(fd, account.uid, account.gid) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t w = write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    ok = w > 0;
    done += w > 0 ? static_cast<size_t>(w) : 0;
  }
  return close(fd) == 0 && ok;
}

// Runs the helper as the server's own user (it reads only the
// administrator's PPD and stored settings) into the scratch folder.
bool MakeSettingsText(const JobSettingsPlace& place, const std::string& ppd, const std::string& stored,
                      const std::vector<PpdChoice>& choices, std::string& text, std::string& error) {
  static std::atomic<unsigned> counter{0};
  const std::string scratch =
      place.scratchDir + "/.settings-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  // Clears a file left by an earlier process that had the same pid.
  unlink(scratch.c_str());
  const ProcessAccount self{false, getuid(), getgid(), ""};
  bool ok = WriteJobSettings(place.program, ppd, stored, choices, scratch, error, self);
  if (ok && !ReadSmallFile(scratch, text)) {
    error = "cannot read the job's settings: " + std::string(std::strerror(errno));
    ok = false;
  }
  // The scratch file is removed whether or not the helper or the read succeeded.
  unlink(scratch.c_str());
  return ok;
}

}  // namespace

std::string StoredSettingsOf(const std::string& appDir, const std::string& queue) {
  const std::string stored = appDir + "/settings/" + queue;
  return access(stored.c_str(), R_OK) == 0 ? stored : "";
}

bool WriteJobSettingsFile(const JobSettingsPlace& place, const IppQueue& queue,
                          const std::vector<PpdChoice>& choices, const ProcessAccount& account,
                          std::string& error) {
  const std::string stored = StoredSettingsOf(place.appDir, queue.queue);
  const std::string key = KeyOf(queue.ppdFile, stored, choices);
  std::string text;
  bool kept = false;
  {
    std::lock_guard<std::mutex> hold(gKeptLock);
    auto found = gKept.find(key);
    if (found != gKept.end()) {
      text = found->second;
      kept = true;
    }
  }
  // The helper runs outside the lock, so other jobs are not held up. Two jobs with the same key
  // may both run it, and the second one stores the same text again. A failure is never kept.
  if (!kept) {
    if (!MakeSettingsText(place, queue.ppdFile, stored, choices, text, error)) return false;
    std::lock_guard<std::mutex> hold(gKeptLock);
    if (gKept.size() >= kMaxKept) gKept.clear();
    gKept[key] = text;
  }
  // Even a kept text is written to a new file for each job, so that each job's file belongs to its
  // own account.
  if (!WriteForAccount(place.path, text, account)) {
    error = "cannot write the job's settings: " + std::string(std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace vprint
