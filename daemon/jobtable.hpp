// The daemon's job table: one task record per printer directory whose job a
// sender child is delivering, in order of start.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "spool/jobcheck.hpp"
#include "spool/listwords.hpp"  // ConnKind, LookUpConnType

namespace vprint {


// One task. The record and its four strings are pool chunks that the record
// owns.
struct PrintLink {
  PrintLink* pPrev;    // previous record of JobList, or null
  PrintLink* pNext;    // next record, or null
  int32_t Pid;         // the sender child's process id
  char* szPrinterDir;  // full path of the printer directory
  char* szCtrlFile;    // control file name inside it
  char* szDataFile;    // data file name (control file word 3)
  char* szPrinter;     // host, device path or queue (control file word 1)
  ConnKind ConnType;   // from control file word 2
  // The job as it was checked: its control file's identity and its open
  // data file (owned by the record, locked for the job's sender).
  JobIdentity Job;
  // The daemon's delivery state of the task:
  int32_t Attempts;   // failed attempts so far
  int64_t RetryAtMs;  // while Pid is 0: when the next attempt may start (NowMillis)
  bool Delivered;     // the job went out; the task ends at RetryAtMs
};

struct PrintLinkList {
  PrintLink* pHead;  // first record
  PrintLink* pTail;  // last record
  int32_t Count;     // number of records
};

// The job table of the daemon process.
extern PrintLinkList JobList;

// Milliseconds of a steady clock, for retry times.
int64_t NowMillis();
// True while the task's control file is still the one the task began with
// (a job removed and queued again under the same name is a new job).
bool JobStillQueued(const PrintLink* record);

// Appends a new task with copies of the texts; null when out of memory.
// job: the job as its check found it (the record takes over its data
// descriptor); without one, the control file's identity is taken now and
// the task has no data descriptor.
PrintLink* AddJob(const char* printerDir, const char* printer, const char* ctrlFile, const char* dataFile,
                  const char* connWord, const JobIdentity* job = nullptr);
// Appends record at the tail; a null record does nothing.
void PushPrintLink(PrintLinkList* list, PrintLink* record);
// Unlinks record (the head when null); the unlinked record, null when empty.
PrintLink* PopPrintLink(PrintLinkList* list, PrintLink* record);
// First record from the head whose directory equals printerDir (when not
// null) or whose Pid equals pid (when not 0); null if none.
PrintLink* FindPrintLink(const PrintLinkList* list, const char* printerDir, pid_t pid);

// Ends a task: removes its control and data file (with unlink, and only
// while the control file is still the one the task began with), writes
// "idle\n" (and message, when not null) as the printer's status, unlinks and
// releases it.
void FreeTask(PrintLink* record, const char* message);
// Ends a task whose sender finished and removed the job's files itself: only
// the status and the record. The files are not removed again, because by now
// they may belong to a new job that was given the same name.
void FreeDeliveredTask(PrintLink* record, const char* message);
// Ends a task without touching its files, so a later pass starts the job
// again (used when no sender child could be started for it).
void DropTask(PrintLink* record);

}  // namespace vprint
