/*
 * Orders a printer's queued jobs oldest first. The job names from a directory listing are looked
 * up as control files "C<job>" in the spool directory, each is paired with its status-change time,
 * and the pairs are sorted by that time and then by name.
 */
#include "spool/queueorder.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <tuple>

#include "common/uniquefd.hpp"
#include "spool/spool.hpp"

namespace vprint {

namespace {

struct QueuedJob {
  timespec queued;
  std::string name;
};

// Compares seconds, then nanoseconds, then name, so two control files renamed in the same instant
// still get a fixed order.
bool Older(const QueuedJob& a, const QueuedJob& b) {
  return std::tie(a.queued.tv_sec, a.queued.tv_nsec, a.name) <
         std::tie(b.queued.tv_sec, b.queued.tv_nsec, b.name);
}

}  // namespace

std::vector<std::string> JobsInQueueOrder(const std::string& spoolDir, const char* listing) {
  std::vector<std::string> names = QueuedJobNames(listing);
  if (names.size() < 2) return names;  // nothing to order (most printers, most of the time)
  UniqueFd dir(open(spoolDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<QueuedJob> jobs;
  for (std::string& name : names) {
    struct stat info;
    // AT_SYMLINK_NOFOLLOW examines a link itself rather than its target; a job whose control file
    // cannot be examined is left out.
    if (!dir.valid() || fstatat(dir.get(), ("C" + name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    jobs.push_back({info.st_ctim, std::move(name)});
  }
  std::sort(jobs.begin(), jobs.end(), Older);
  names.clear();
  for (QueuedJob& job : jobs) names.push_back(std::move(job.name));
  return names;
}

}  // namespace vprint
