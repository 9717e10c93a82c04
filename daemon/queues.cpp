#include "daemon/queues.hpp"

#include <sys/stat.h>

#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "daemon/jobtable.hpp"
#include "spool/spool.hpp"

namespace vprint {

namespace {

// A full listing of a watched directory at least this often (milliseconds,
// not scaled): the fallback for directory events that were lost.
constexpr int64_t kListingEveryMs = 60000;

using Key = std::tuple<time_t, long, std::string>;  // queued (s, ns), job name

struct Queue {
  std::set<Key> order;
  std::unordered_map<std::string, Key> keys;  // job name -> its key in order
  int64_t filledAtMs = 0;
  bool filled = false;
  bool truncated = false;  // names were left out for the bound
};

std::map<std::string, Queue> gQueues;  // printer directory -> its queue

void Drop(Queue& queue, const std::string& job) {
  auto found = queue.keys.find(job);
  if (found == queue.keys.end()) return;
  queue.order.erase(found->second);
  queue.keys.erase(found);
}

// Enters job with the status-change time of its control file; false when
// the control file is not there.
bool Enter(Queue& queue, const std::string& printerDir, const std::string& job) {
  struct stat info;
  Drop(queue, job);
  if (lstat((printerDir + "/C" + job).c_str(), &info) != 0) return false;
  Key key{info.st_ctim.tv_sec, info.st_ctim.tv_nsec, job};
  queue.order.insert(key);
  queue.keys.emplace(job, key);
  if (queue.order.size() > kMostQueuedEntries) {  // the newest name waits for a later listing
    Drop(queue, std::get<2>(*queue.order.rbegin()));
    queue.truncated = true;
  }
  return true;
}

}  // namespace

bool QueueNeedsListing(const std::string& printerDir, bool withEvents) {
  auto found = gQueues.find(printerDir);
  if (!withEvents || found == gQueues.end() || !found->second.filled) return true;
  const Queue& queue = found->second;
  if (queue.truncated && queue.order.size() < kMostQueuedEntries / 2) return true;
  return NowMillis() - queue.filledAtMs >= kListingEveryMs;
}

void FillQueue(const std::string& printerDir, const std::vector<std::string>& jobs) {
  Queue& queue = gQueues[printerDir];
  queue = Queue{};
  for (const std::string& job : jobs) Enter(queue, printerDir, job);
  queue.filled = true;
  queue.filledAtMs = NowMillis();
}

void NoteQueueEntry(const std::string& printerDir, const std::string& name) {
  if (name.size() < 2 || name[0] != 'C' || !IsPlainJobName(name.substr(1))) return;
  auto found = gQueues.find(printerDir);
  if (found == gQueues.end() || !found->second.filled) return;  // the next listing finds it
  Enter(found->second, printerDir, name.substr(1));
}

void DropQueuedJob(const std::string& printerDir, const std::string& job) {
  auto found = gQueues.find(printerDir);
  if (found != gQueues.end()) Drop(found->second, job);
}

std::vector<std::string> QueuedJobs(const std::string& printerDir, size_t max) {
  std::vector<std::string> jobs;
  auto found = gQueues.find(printerDir);
  if (found == gQueues.end()) return jobs;
  for (const Key& key : found->second.order) {
    if (jobs.size() >= max) break;
    jobs.push_back(std::get<2>(key));
  }
  return jobs;
}

size_t QueueLength(const std::string& printerDir) {
  auto found = gQueues.find(printerDir);
  return found == gQueues.end() ? 0 : found->second.order.size();
}

}  // namespace vprint
