/*
 * Turns the suite's printer list into IppQueue records and works out which IPP printers to remove
 * and add when the list changes. ReadIppQueues holds the suite lock while it reads, keeps the
 * first line of each queue and drops names unfit for a URI path. CompareQueues matches the old and
 * new lists by queue name.
 */
#include "ipp/queues.hpp"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "ipp/suitelock.hpp"
#include "spool/printers.hpp"
#include "spool/spool.hpp"

namespace vprint {

namespace {

const IppQueue* Find(const std::vector<IppQueue>& queues, const std::string& name) {
  auto it = std::find_if(queues.begin(), queues.end(), [&](const IppQueue& q) { return q.queue == name; });
  return it == queues.end() ? nullptr : &*it;
}

}  // namespace

std::string OwnInstallationDir() {
  char resolved[PATH_MAX];
  // For a program resolved to /opt/v/bin/vprint-ipp, the last component is cut off, giving
  // /opt/v/bin.
  if (realpath("/proc/self/exe", resolved) == nullptr) return "";
  std::string dir(resolved);
  dir.erase(dir.rfind('/'));
  return dir;
}

std::string PrinterListOf(const std::string& appDir) {
  return appDir + "/../" + kPrinterListName;
}

bool IsIppQueueName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.' || name[0] == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  });
}

bool ReadIppQueues(const std::string& listPath, std::vector<IppQueue>& queues,
                   std::vector<std::string>* skipped) {
  std::lock_guard<std::mutex> hold(SuiteLock());
  std::vector<PrinterEntry> entries;
  if (!ReadPrinterEntries(listPath, entries)) return false;
  // The output is cleared only after the list was read, so a failed read leaves the caller's
  // queues as they were.
  queues.clear();
  std::set<std::string> seen;
  for (const PrinterEntry& entry : entries) {
    // A name enters seen before it is checked, so an unusable name listed twice is reported once.
    if (!seen.insert(entry.queue).second) continue;
    if (!IsIppQueueName(entry.queue)) {
      if (skipped != nullptr) skipped->push_back(entry.queue);
      continue;
    }
    queues.push_back(
        {entry.queue, entry.ppdFile, entry.printerName, entry.connType, PrinterSpoolDir(entry.printerPath)});
  }
  return true;
}

QueueChanges CompareQueues(const std::vector<IppQueue>& before, const std::vector<IppQueue>& after) {
  QueueChanges changes;
  for (const IppQueue& old : before) {
    const IppQueue* now = Find(after, old.queue);
    // A queue changed in any field lands in both removed and added, so it is taken out and made
    // again.
    if (now == nullptr || !(*now == old)) changes.removed.push_back(old.queue);
  }
  for (const IppQueue& now : after) {
    const IppQueue* old = Find(before, now.queue);
    if (old == nullptr || !(*old == now)) changes.added.push_back(now);
  }
  return changes;
}

}  // namespace vprint
