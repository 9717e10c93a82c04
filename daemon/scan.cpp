#include "daemon/scan.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/cmdrun.hpp"
#include "common/files.hpp"
#include "common/pool.hpp"
#include "common/token.hpp"
#include "common/vprintbase.hpp"
#include "daemon/jobtable.hpp"
#include "daemon/sender.hpp"
#include "daemon/status.hpp"
#include "spool/jobcheck.hpp"
#include "spool/printers.hpp"
#include "spool/spool.hpp"
#include "spool/spoolfile.hpp"

namespace vprint {

namespace {

inline constexpr char kMsgInvalidControlFile[] = "Error: invalid VPrintD control file for %s\n";
inline constexpr char kIdleAtStart[] = "idle";
inline constexpr char kMsgSkippedControlFile[] = "Error: VPrintD skips control file %s: %s\n";

std::vector<PrinterEntry> gPrinterEntries;  // the printer list, read again at the start of each pass
bool gPrinterListRead = false;              // the list could be read in this pass
std::set<std::string> gReported;            // skipped control files already reported (path and reason)
bool gListFailureReported = false;          // the unreadable list was reported

// The administrator's printer list decides where jobs of each spool
// directory go; it is read afresh every pass so edits take effect.
void ReadPrinterList() {
  gPrinterListRead = ReadPrinterEntries(PrinterListPath(), gPrinterEntries);
  if (!gPrinterListRead && !gListFailureReported) std::fputs(kMsgCantOpenPrinterList, stderr);
  gListFailureReported = !gPrinterListRead;
}

// A control file that cannot be taken now is named once, not every pass.
void ReportSkipped(const std::string& path, const std::string& reason) {
  if (!gReported.insert(path + '\n' + reason).second) return;
  std::fprintf(stderr, kMsgSkippedControlFile, path.c_str(), reason.c_str());
}

// Calls visit with every name of a directory list (" . .. a b ") that does
// not begin with a dot; stops early when visit returns false.
template <class Visit>
void ForEachJobEntry(const char* listing, Visit visit) {
  for (std::string_view entry : SplitWords(listing, " ")) {
    std::string name(entry);
    if (name[0] != '.' && !visit(name)) return;
  }
}

bool IsHalfOfCompleteJob(const std::string& name, const char* listing) {
  if (name[0] != 'C' && name[0] != 'D') return false;
  std::string partner = (name[0] == 'C' ? "D" : "C") + name.substr(1);
  return FindToken(partner.c_str(), listing) != 0;
}

void StartTask(const std::string& printerDir, const std::string& ctrlFile, const ControlRecord& control) {
  if (FindPrintLink(&JobList, printerDir.c_str(), 0)) return;  // one job per printer at a time
  PrintLink* record = AddJob(printerDir.c_str(), control.printer.c_str(), ctrlFile.c_str(),
                             control.dataFile.c_str(), control.connection.c_str());
  // Without a sender the task is let go and its files stay for a later pass.
  if (record && PrintFile(record) == 0) DropTask(record);
}

// Takes the first control file of the directory that is ready to be sent.
// Invalid ones are reported and removed on the way; ones that cannot be taken
// now are reported once and stay, and never hold up the jobs behind them.
void PickUpJob(const std::string& printerDir, const char* printerName) {
  if (FindPrintLink(&JobList, printerDir.c_str(), 0)) return;  // one job per printer at a time
  for (const std::string& name : ListSpoolDir(printerDir)) {
    if (name[0] != 'C') continue;
    JobCheck check = CheckJob(printerDir, name, gPrinterEntries, gPrinterListRead);
    if (check.verdict == JobVerdict::kReady) {
      StartTask(printerDir, name, check.control);
      return;
    }
    std::string path = printerDir + "/" + name;
    if (check.verdict == JobVerdict::kSkipped) {
      ReportSkipped(path, check.reason);
      continue;
    }
    std::fprintf(stderr, kMsgInvalidControlFile, printerName);
    RemoveSpoolFile(path);
  }
}

void ScanPrinter(const std::string& productDir, const char* printerName, bool firstPass) {
  std::string printerDir = productDir + "/" + printerName;
  PoolStr listing(GetDirFileList(printerDir.c_str()));
  if (!listing) return;
  if (firstPass) {
    std::string statusPath = StatusFilePath(printerDir);
    WriteStatusText(statusPath.c_str(), kIdleAtStart, sizeof kIdleAtStart - 1);
    CleanUpPrinterDir(printerDir.c_str(), listing.get());
    listing.reset(GetDirFileList(printerDir.c_str()));
    if (!listing) return;
  }
  PickUpJob(printerDir, printerName);
}

void ScanProduct(const std::string& productDir, bool firstPass) {
  PoolStr printers(GetDirFileList(productDir.c_str()));
  if (!printers) return;
  ForEachJobEntry(printers.get(), [&](const std::string& printer) {
    ScanPrinter(productDir, printer.c_str(), firstPass);
    return true;
  });
}

bool JobFilesExist(const PrintLink* record) {
  return FindFile(record->szPrinterDir, record->szCtrlFile) &&
         FindFile(record->szPrinterDir, record->szDataFile);
}

// Reaps one task's child, restarting it as long as it asks for that.
void ReapTask(PrintLink* record) {
  for (;;) {
    int status = 0;
    pid_t ended = record->Pid > 0 ? waitpid(record->Pid, &status, WNOHANG | WUNTRACED) : -1;
    if (ended == 0) return;  // still running
    bool exited = ended == record->Pid && WIFEXITED(status);
    if (exited && WEXITSTATUS(status) == 0) {
      FreeDeliveredTask(record, "");
      return;
    }
    if (!exited || WEXITSTATUS(status) != 1 || !JobFilesExist(record)) {
      FreeTask(record, "");
      return;
    }
    if (PrintFile(record) == 0) {
      DropTask(record);
      return;
    }
  }
}

}  // namespace

void ScanSpoolTree(bool firstPass) {
  ReadPrinterList();
  std::string root = SpoolRoot();
  PoolStr products(GetDirFileList(root.c_str()));
  if (!products) return;
  ForEachJobEntry(products.get(), [&](const std::string& product) {
    if (FindToken(product.c_str(), Products)) ScanProduct(root + "/" + product, firstPass);
    return true;
  });
}

void CleanUpPrinterDir(const char* printerDir, const char* listing) {
  ForEachJobEntry(listing, [&](const std::string& name) {
    if (IsHalfOfCompleteJob(name, listing)) return true;
    // A data file that a front end is still writing has no control file yet.
    std::string path = std::string(printerDir) + "/" + name;
    WithJobDataFileLocked(path, [&] { RemoveSpoolFile(path); });
    return true;
  });
}

void ProcessCompletedOrDeadTasks() {
  for (PrintLink* record = JobList.pHead; record;) {
    PrintLink* next = record->pNext;  // taken first: the record may be released
    ReapTask(record);
    record = next;
  }
}

}  // namespace vprint
