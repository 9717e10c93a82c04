/*
 * Implements "vpadmin hold-after". It first requires that the queue is named in the printer list.
 * With a count it lets only root store a new limit in the hold-after file beside the list. In both
 * cases it prints the limit that HoldAfterAttemptsIn reads back from that file. Refusals go to
 * stderr with vpadmin's failure status.
 */
#include "admin/holdafter.hpp"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "admin/vpadmin.hpp"
#include "spool/hold.hpp"
#include "spool/printers.hpp"
#include "spool/visibletext.hpp"

namespace vprint {

namespace {

// An unreadable list counts as the queue not being listed, so nothing is written for a queue that
// cannot be confirmed.
bool QueueListed(const AdminPaths& paths, const std::string& queue) {
  std::vector<PrinterEntry> entries;
  if (!ReadPrinterEntries(paths.ListPath, entries)) return false;
  for (const PrinterEntry& entry : entries)
    if (entry.queue == queue) return true;
  return false;
}

// 1 to kMostHoldAfterAttempts, else 0.
int ParseLimit(const char* text) {
  int value = 0;
  for (const char* c = text; *c; ++c) {
    // The limit is checked before the next digit is added, so long digit strings cannot overflow.
    // With a limit of 20, "250" stops at its third digit because 25 already exceeds it. Empty text
    // yields 0 and is refused.
    if (*c < '0' || *c > '9' || value > kMostHoldAfterAttempts) return 0;
    value = value * 10 + (*c - '0');
  }
  return value <= kMostHoldAfterAttempts ? value : 0;
}

int Refuse(const std::string& message) {
  std::fprintf(stderr, "vpadmin: %s\n", message.c_str());
  return kVpadminFailed;
}

}  // namespace

int HoldAfterCommand(const AdminPaths& paths, const std::string& queue, const char* count) {
  if (!QueueListed(paths, queue)) return Refuse(VisibleText(queue) + ": no such queue in the printer list");
  const std::string path = HoldAfterPath(paths.ListPath);
  if (count) {
    // Only setting is restricted to root; showing the limit needs no more than a readable list.
    if (geteuid() != 0) return Refuse("only root may change the printer settings");
    int limit = ParseLimit(count);
    if (limit == 0)
      return Refuse("the number of failed attempts must be from 1 to " + std::to_string(kMostHoldAfterAttempts));
    if (!SetHoldAfterAttempts(path, queue, limit)) return Refuse("cannot write " + path);
  }
  // The value is read back from the file, so after a change it shows what was actually stored.
  std::printf("%s: a job is held after %d failed attempts that reached the printer\n", VisibleText(queue).c_str(),
              HoldAfterAttemptsIn(path, queue));
  return kVpadminOk;
}

}  // namespace vprint
