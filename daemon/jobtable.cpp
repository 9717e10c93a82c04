/*
 * Holds the daemon's task list JobList, a doubly linked list of pool-allocated PrintLink records.
 * AddJob copies its texts into a new record and appends it. FreeTask removes the job's files only
 * while the control file is still the task's own, then FreeDeliveredTask writes the status.
 * DropTask then unlinks the record and releases it with its strings and data descriptor. Push and
 * Pop rely on Count, pHead and pTail agreeing, and both reset a list whose Count is 0.
 */
#include "daemon/jobtable.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "common/pool.hpp"
#include "common/token.hpp"
#include "daemon/status.hpp"
#include "spool/statustext.hpp"
#include "spool/spool.hpp"
#include "spool/spoolfile.hpp"

namespace vprint {

// Starts empty: no head, no tail, Count 0.
PrintLinkList JobList = {nullptr, nullptr, 0};

namespace {


void ReleaseRecord(PrintLink* record) {
  // Closing gives up the daemon's share of the job lock; a sender child holding the inherited
  // descriptor keeps it.
  if (record->Job.dataFd >= 0) close(record->Job.dataFd);
  PutMem(record->szPrinterDir);
  PutMem(record->szCtrlFile);
  PutMem(record->szDataFile);
  PutMem(record->szPrinter);
  PutMem(record);
}

}  // namespace

int64_t NowMillis() {
  using namespace std::chrono;
  // Steady, so wall-clock changes do not move retry times; only differences of these values mean
  // anything.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool JobStillQueued(const PrintLink* record) {
  return JobStillQueued(record->szPrinterDir, record->szCtrlFile, record->Job);
}

PrintLink* AddJob(const char* printerDir, const char* printer, const char* ctrlFile, const char* dataFile,
                  const char* connWord, const JobIdentity* job) {
  auto* record = GetMemOf<PrintLink>();
  // Out of pool memory nothing is appended.
  if (!record) return nullptr;
  record->szPrinterDir = SaveStr("%s", printerDir);
  record->szCtrlFile = SaveStr("%s", ctrlFile);
  record->szDataFile = SaveStr("%s", dataFile);
  record->szPrinter = SaveStr("%s", printer);
  record->ConnType = LookUpConnType(connWord);
  record->Pid = 0;
  record->Attempts = 0;
  record->RetryAtMs = 0;
  record->Delivered = false;
  record->Job = JobIdentity{};
  // The copied identity carries the open data descriptor, which from now on the record closes on
  // release.
  if (job)
    record->Job = *job;
  else
    ReadJobIdentity(std::string(printerDir) + "/" + ctrlFile, record->Job);
  PushPrintLink(&JobList, record);
  return record;
}

void PushPrintLink(PrintLinkList* list, PrintLink* record) {
  if (!record) return;
  record->pNext = nullptr;
  // Appends only to a list whose count and ends agree; otherwise the record becomes the only
  // element and Count is set to 1.
  if (list->Count != 0 && list->pHead && list->pTail) {
    record->pPrev = list->pTail;
    list->pTail->pNext = record;
    list->pTail = record;
    ++list->Count;
    return;
  }
  record->pPrev = nullptr;
  list->pHead = list->pTail = record;
  list->Count = 1;
}

PrintLink* PopPrintLink(PrintLinkList* list, PrintLink* record) {
  if (list->Count == 0) return nullptr;
  PrintLink* unlinked = record;
  // When this removes the last record, the head is returned whatever record was passed: with Count
  // 1, both null and the sole record yield that record.
  if (--list->Count <= 0) {
    unlinked = list->pHead;
    list->pHead = list->pTail = nullptr;
    list->Count = 0;
  } else if (!record || record == list->pHead) {
    unlinked = list->pHead;
    list->pHead = unlinked->pNext;
    list->pHead->pPrev = nullptr;
  } else if (record == list->pTail) {
    list->pTail = record->pPrev;
    list->pTail->pNext = nullptr;
  } else {
    record->pPrev->pNext = record->pNext;
    record->pNext->pPrev = record->pPrev;
  }
  // The unlinked record keeps no stale pointers into the list.
  if (unlinked) unlinked->pPrev = unlinked->pNext = nullptr;
  return unlinked;
}

PrintLink* FindPrintLink(const PrintLinkList* list, const char* printerDir, pid_t pid) {
  for (PrintLink* record = list->pHead; record; record = record->pNext) {
    // Each record is tested against both criteria, so the first record in start order that matches
    // either one wins.
    if (printerDir && std::string_view(record->szPrinterDir) == printerDir) return record;
    if (pid != 0 && record->Pid == pid) return record;
  }
  return nullptr;
}

void FreeTask(PrintLink* record, const char* message) {
  // The names come from a directory listing and a control file that any
  // user may write: they are removed as they are, without a shell. A job
  // removed meanwhile may have left its name to a new job, which stays.
  if (JobStillQueued(record)) {
    const std::string dir = std::string(record->szPrinterDir) + "/";
    RemoveSpoolFile(dir + record->szCtrlFile);
    RemoveSpoolFile(dir + record->szDataFile);
  }
  FreeDeliveredTask(record, message);
}

void FreeDeliveredTask(PrintLink* record, const char* message) {
  // The message, when given, follows the idle text directly, with nothing added between them.
  std::string status = kStatusIdleAfterJob;
  if (message) status += message;
  std::string statusPath = StatusFilePath(record->szPrinterDir);
  WriteStatusText(statusPath.c_str(), status.data(), status.size());
  DropTask(record);
}

void DropTask(PrintLink* record) {
  // On an empty list PopPrintLink returns null and nothing is released.
  if (PrintLink* unlinked = PopPrintLink(&JobList, record)) ReleaseRecord(unlinked);
}

}  // namespace vprint
