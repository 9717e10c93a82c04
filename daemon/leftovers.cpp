#include "daemon/leftovers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/seams.hpp"
#include "common/uniquefd.hpp"
#include "daemon/instance.hpp"
#include "daemon/jobtable.hpp"
#include "spool/spool.hpp"
#include "spool/visibletext.hpp"

namespace vprint {

namespace {

// Directory levels removed below a left-over directory; what lies deeper
// stays.
constexpr int kDeepestLevel = 16;
// Entries removed in one look at most (the rest goes at the next look), so
// a user's million files cost the daemon a bounded pause per look.
constexpr size_t kMostRemovedPerLook = 20000;
// Removals named in the log per look; further ones are counted in one line,
// so one user's junk cannot push every other entry out of the log.
constexpr size_t kMostNamedPerLook = 20;
// The random tag that the daemon's and the front end's temporary names end
// with: a dot and eight hex digits.
constexpr size_t kTagLength = 9;

std::unordered_map<std::string, int64_t> gLastLookMs;  // printer directory -> its last look (NowMillis)

bool EndsWithTag(std::string_view name) {
  if (name.size() < kTagLength || name[name.size() - kTagLength] != '.') return false;
  for (char c : name.substr(name.size() - kTagLength + 1))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// name ends with infix followed by the random tag (".new.1a2b3c4d").
bool EndsWithTaggedInfix(std::string_view name, std::string_view infix) {
  if (!EndsWithTag(name)) return false;
  std::string_view head = name.substr(0, name.size() - kTagLength);
  return head.ends_with(infix);
}

// Dot names are the daemon's own files and the temporary names of the
// daemon and the front end. Only temporaries are left over: a file is
// written under one and renamed into place within moments, and a file
// found in the way of the daemon's own is moved aside under one.
const char* DotLeftoverReason(std::string_view name, const std::unordered_set<std::string>& names) {
  if (name == "." || name == ".." || name.starts_with(".invalid."))
    return nullptr;  // set aside for the administrator
  if (name.starts_with(".held.")) {
    // A hold marker stays while its job's control file does.
    return names.count(std::string(name.substr(6))) != 0 ? nullptr : "hold marker of a job that is gone";
  }
  if (name.ends_with(".planted") || EndsWithTaggedInfix(name, ".planted"))
    return "moved out of the way of the daemon's own file";
  if (EndsWithTaggedInfix(name, ".new")) return "unfinished temporary file";
  if (name.starts_with(".C") && EndsWithTag(name)) return "unfinished control file";
  return nullptr;
}

int64_t RealMillis(const timespec& at) {
  return static_cast<int64_t>(at.tv_sec) * 1000 + at.tv_nsec / 1000000;
}

int64_t RealNowMillis() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return RealMillis(now);
}

std::string OwnerText(uid_t uid) {
  passwd* user = getpwuid(uid);
  return user ? "user " + VisibleText(user->pw_name) + " (" + std::to_string(uid) + ")"
              : "user " + std::to_string(uid);
}

std::vector<std::string> NamesIn(DIR* dir, size_t most) {
  std::vector<std::string> names;
  while (names.size() < most) {
    const dirent* entry = readdir(dir);
    if (!entry) break;
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

bool RemoveAt(int dirFd, const std::string& name, int level, size_t& budget);

// Removes the directory name of dirFd with everything in it. The directory
// is opened without following a link, and all below it is removed through
// its own descriptor, so a link or a rename inside cannot lead elsewhere.
bool RemoveDirectoryAt(int dirFd, const std::string& name, int level, size_t& budget) {
  if (level >= kDeepestLevel) return false;
  int fd = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  for (const std::string& child : NamesIn(dir, budget)) RemoveAt(dirfd(dir), child, level + 1, budget);
  closedir(dir);
  return unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0;
}

// Removes one entry of dirFd, whatever its kind; false when it stays.
bool RemoveAt(int dirFd, const std::string& name, int level, size_t& budget) {
  if (budget == 0) return false;
  --budget;
  if (unlinkat(dirFd, name.c_str(), 0) == 0) return true;
  if (errno != EISDIR) return false;
  return RemoveDirectoryAt(dirFd, name, level, budget);
}

// A plain data file is removed only while this process holds its lock: a
// front end still writing it, or a sender delivering it, holds the lock.
bool RemoveLeftover(int dirFd, const std::string& printerDir, const std::string& name,
                    const struct stat& info, size_t& budget) {
  if (name[0] == 'D' && S_ISREG(info.st_mode) && info.st_nlink == 1) {
    bool removed = false;
    WithJobDataFileLocked(printerDir + "/" + name, [&] { removed = RemoveAt(dirFd, name, 0, budget); });
    return removed;
  }
  return RemoveAt(dirFd, name, 0, budget);
}

// Removals named in the log in the current look of each directory, and the
// ones beyond kMostNamedPerLook, counted for one line at the end of the look.
struct Named {
  size_t named = 0, unnamed = 0;
};
std::unordered_map<std::string, Named> gNamed;

void LogRemoval(const std::string& printerDir, const std::string& name, const struct stat& info,
                const char* reason, const char* when) {
  Named& count = gNamed[printerDir];
  if (count.named++ >= kMostNamedPerLook) {
    ++count.unnamed;
    return;
  }
  DaemonLog("removed %s/%s of %s: %s, %s", VisibleText(printerDir).c_str(), VisibleText(name).c_str(),
            OwnerText(info.st_uid).c_str(), reason, when);
}

void LogUnnamedRemovals(const std::string& printerDir) {
  auto found = gNamed.find(printerDir);
  if (found == gNamed.end()) return;
  if (found->second.unnamed > 0)
    DaemonLog("removed %zu more left-over entries from %s", found->second.unnamed,
              VisibleText(printerDir).c_str());
  gNamed.erase(found);
}

void LookOver(const std::string& printerDir) {
  UniqueFd dirFd(open(printerDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dirFd.valid()) return;
  std::vector<std::string> listing;
  if (DIR* dir = fdopendir(dup(dirFd.get()))) {
    listing = NamesIn(dir, SIZE_MAX);
    closedir(dir);
  }
  const std::unordered_set<std::string> names(listing.begin(), listing.end());
  const int64_t oldest = RealNowMillis() - ScaledMillis(kLeftoverAgeSeconds);
  char when[64];
  std::snprintf(when, sizeof when, "unchanged for %g seconds",
                static_cast<double>(ScaledMillis(kLeftoverAgeSeconds)) / 1000);
  size_t budget = kMostRemovedPerLook;
  for (const std::string& name : listing) {
    if (budget == 0) break;
    struct stat info;
    if (fstatat(dirFd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const char* reason = LeftoverReason(name, info, names);
    if (!reason || RealMillis(info.st_ctim) > oldest) continue;
    if (RemoveLeftover(dirFd.get(), printerDir, name, info, budget))
      LogRemoval(printerDir, name, info, reason, when);
  }
}

}  // namespace

const char* LeftoverReason(const std::string& name, const struct stat& info,
                           const std::unordered_set<std::string>& names) {
  if (name.empty()) return nullptr;
  if (name[0] == '.') return DotLeftoverReason(name, names);
  if (name[0] != 'C' && name[0] != 'D') return "not a job file";
  if (!S_ISREG(info.st_mode)) return "named like a job file but not a regular file";
  if (info.st_nlink != 1) return "named like a job file but linked to another file";
  std::string partner = (name[0] == 'C' ? "D" : "C") + name.substr(1);
  if (names.count(partner) != 0) return nullptr;
  return name[0] == 'D' ? "data file without a control file" : "control file without a data file";
}

void RemoveLeftoversWhenDue(const std::string& printerDir) {
  const int64_t now = NowMillis();
  auto last = gLastLookMs.find(printerDir);
  if (last != gLastLookMs.end() && now - last->second < ScaledMillis(kLeftoverLookSeconds)) return;
  gLastLookMs[printerDir] = now;
  LookOver(printerDir);
  LogUnnamedRemovals(printerDir);
}

bool RemoveLeftoverAtStartUp(const std::string& printerDir, const std::string& name) {
  UniqueFd dirFd(open(printerDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info;
  if (!dirFd.valid() || fstatat(dirFd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  const char* reason = LeftoverReason(name, info, {});
  size_t budget = kMostRemovedPerLook;
  if (!reason || !RemoveLeftover(dirFd.get(), printerDir, name, info, budget)) return false;
  LogRemoval(printerDir, name, info, reason, "at start-up");
  return true;
}

}  // namespace vprint
