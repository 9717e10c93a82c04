// vpq: lists a printer's queue. Reads only: the printer list, the spool
// directory listing, the control files (for the owner and destination), the
// data file sizes and the status file; it asks the serving daemon which job
// is being sent. Spool files are opened as spool files (no link followed,
// never waited on), and every text from them, from the printer or from the
// daemon is shown with its control characters made visible.
#include "admin/vpq.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "admin/vphistory.hpp"
#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/paths.hpp"
#include "common/pool.hpp"
#include "common/seams.hpp"
#include "common/vprintbase.hpp"
#include "spool/controlclient.hpp"
#include "spool/hold.hpp"
#include "spool/printers.hpp"
#include "spool/queueorder.hpp"
#include "spool/spool.hpp"
#include "spool/spoolfile.hpp"
#include "spool/statusfile.hpp"
#include "spool/statustext.hpp"
#include "spool/visibletext.hpp"
#include "spool/waiting.hpp"

namespace vprint {

namespace {

constexpr char kRowFormat[] = "%-16s %-40s %s\n";
constexpr char kMsgJobBeingSent[] = "being sent";
constexpr char kMsgVpqExampleHistory[] =
    "    vpq --history [printer] ==> the latest jobs that left the queue\n";
constexpr char kMsgPrinterSilent[] =
    "the printer at %s does not answer; the jobs wait and are sent when it answers\n";

// The status text, ended by a line feed so the table starts on its own line.
void ShowStatus(const std::string& spoolDir) {
  std::string status = VisibleText(ReadShownStatusText(spoolDir), /*keepLines=*/true);
  if (!status.empty() && status.back() != '\n') status.push_back('\n');
  std::fputs(status.c_str(), stdout);
}

// Size of a job's data file in bytes, or "-" when it is gone.
std::string DataFileSize(const std::string& spoolDir, const std::string& job) {
  struct stat info;
  if (lstat((spoolDir + "/D" + job).c_str(), &info) != 0) return "-";
  return std::to_string(static_cast<long long>(info.st_size));
}

// What vpq knows about a queue besides its files.
struct QueueView {
  std::string spoolDir;
  std::string sending;                // the job the daemon is sending, or empty
  std::vector<PrinterEntry> entries;  // the printer list
  bool listRead = false;
};

// The line under a job's row that says why it is not simply waiting its
// turn, or empty.
std::string JobNote(const QueueView& view, const std::string& job, const ControlRecord& record) {
  if (job == view.sending) return kMsgJobBeingSent;
  HoldInfo held;
  if (IsHeld(view.spoolDir, "C" + job, &held)) return HeldStatusText(held);
  return ListWaitReason(view.spoolDir, record, view.entries, view.listRead);
}

// One row per job whose control file can still be read (a job may be sent
// and removed while the queue is listed), with a note where one applies.
int ShowJobs(const QueueView& view) {
  PoolStr listing(GetDirFileList(view.spoolDir.c_str()));
  int shown = 0;
  for (const std::string& job : JobsInQueueOrder(view.spoolDir, listing.get())) {
    ControlRecord record;
    if (!ReadControlWords(view.spoolDir + "/C" + job, record)) continue;
    if (shown++ == 0) std::printf(kRowFormat, kMsgColumnOwner, kMsgColumnJob, kMsgColumnSize);
    std::printf(kRowFormat, VisibleText(record.owner).c_str(), VisibleText(job).c_str(),
                DataFileSize(view.spoolDir, job).c_str());
    std::string note = JobNote(view, job, record);
    if (!note.empty()) std::printf("  %s\n", VisibleText(note).c_str());
  }
  if (shown == 0) std::fputs(kMsgNoEntries, stdout);
  return shown;
}

// A sender that asked the printer in vain left the time-out in the status
// file: the user learns where the printer is and that nothing is lost.
void ShowSilentPrinter(const std::string& spoolDir, int jobs) {
  if (jobs == 0) return;
  const std::string status = ReadShownStatusText(spoolDir);
  if (status.find(kSocketTimeoutError) == std::string::npos && status.find(kPrinterDoesNotAnswer) == std::string::npos)
    return;
  const char* address = Printer().pPrinterName.get();
  std::printf(kMsgPrinterSilent, VisibleText(address != nullptr ? address : "").c_str());
}

// Every queue of the printer list, once each, in list order.
std::vector<std::string> AllQueues() {
  PoolStr list = GetQueueList();
  std::vector<std::string> queues;
  std::string word;
  for (const char* p = list ? list.get() : "";; ++p) {
    if (*p != ' ' && *p != '\0') {
      word += *p;
      continue;
    }
    bool seen = false;
    for (const std::string& queue : queues) seen = seen || queue == word;
    if (!word.empty() && !seen) queues.push_back(word);
    word.clear();
    if (*p == '\0') return queues;
  }
}

void ShowEveryQueue() {
  for (const std::string& queue : AllQueues()) {
    if (FindQueueEntry(queue.c_str()) != QueueLookup::kFound) continue;
    const PrinterState& printer = Printer();
    PoolStr spoolDir = SpoolPathOf(printer.pPPDFile.get(), printer.pPrinterPath.get());
    ShowQueue(queue.c_str(), spoolDir.get());
  }
}

bool IsHelpRequest(const char* word) {
  return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0;
}

void ShowUsage(FILE* stream) {
  for (const char* row : {kMsgVpqUsage, kMsgVpqExampleOnce, kMsgVpqExampleRepeat, kMsgVpqExampleHistory})
    std::fputs(row, stream);
}

// One queue, once or every interval seconds until it is empty.
int ShowNamedQueue(const char* queue, int interval) {
  QueueLookup found = FindQueueEntry(queue);
  if (found != QueueLookup::kFound) {
    std::fprintf(stderr, QueueLookupMessage(found), VisibleText(queue).c_str());
    return kVpqFailed;
  }
  const PrinterState& printer = Printer();
  PoolStr spoolDir = SpoolPathOf(printer.pPPDFile.get(), printer.pPrinterPath.get());
  while (ShowQueue(queue, spoolDir.get()) > 0 && interval > 0) ScaledSleep(interval);
  return kVpqOk;
}

}  // namespace

int ShowQueue(const char* queue, const std::string& spoolDir) {
  std::printf(kMsgVpqHeading, VisibleText(queue).c_str(), VisibleText(spoolDir).c_str());
  ShowStatus(spoolDir);
  QueueView view;
  view.spoolDir = spoolDir;
  view.sending = JobBeingSent(queue);
  view.listRead = ReadPrinterEntries(PrinterListPath(), view.entries);
  int jobs = ShowJobs(view);
  ShowSilentPrinter(spoolDir, jobs);
  std::fflush(stdout);
  return jobs;
}

int VpqMain(int argc, char** argv) {
  SetMyName("vpq");
  InitSysCmdList();
  PoolStr toolPath(GetToolPath(argv[0]));
  SetToolPath(toolPath.get());
  if (argc < 2) {
    if (FindQueueEntry(nullptr) == QueueLookup::kNoList) {
      std::fputs(kMsgCantOpenPrinterList, stderr);
      return kVpqFailed;
    }
    ShowEveryQueue();
    return kVpqOk;
  }
  if (std::strcmp(argv[1], "--history") == 0) return ShowHistoryCommand(argc - 2, argv + 2);
  if (IsHelpRequest(argv[1])) {
    ShowUsage(stdout);
    return kVpqOk;
  }
  if (argv[1][0] == '-' || argc > 3) {
    ShowUsage(stderr);
    return kVpqFailed;
  }
  return ShowNamedQueue(argv[1], argc > 2 ? std::atoi(argv[2]) : 0);
}

}  // namespace vprint
