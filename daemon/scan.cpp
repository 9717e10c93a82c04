#include "daemon/scan.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "common/cmdrun.hpp"
#include "common/files.hpp"
#include "common/pool.hpp"
#include "spool/spool.hpp"
#include "common/token.hpp"
#include "daemon/jobtable.hpp"
#include "daemon/sender.hpp"
#include "daemon/status.hpp"

namespace vprint {

namespace {

inline constexpr char kMsgInvalidControlFile[] = "Error: invalid VPrintD control file for %s\n";
inline constexpr char kIdleAtStart[] = "idle";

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

// Considers the first control file of the listing, and only that one.
void PickUpJob(const std::string& printerDir, const char* printerName, const char* listing) {
  std::string ctrlFile;
  ForEachJobEntry(listing, [&](const std::string& name) {
    if (name[0] == 'C') ctrlFile = name;
    return ctrlFile.empty();
  });
  if (ctrlFile.empty()) return;
  std::string path = printerDir + "/" + ctrlFile;
  ControlRecord control;
  if (ReadControlFile(path, control)) {
    StartTask(printerDir, ctrlFile, control);
    return;
  }
  if (!ReadControlWords(path, control)) return;  // unreadable now: tried again next pass
  std::fprintf(stderr, kMsgInvalidControlFile, printerName);
  SysCmd(kCmdRm, kCmdQuiet, "%s/%s", printerDir.c_str(), ctrlFile.c_str());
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
  PickUpJob(printerDir, printerName, listing.get());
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
    WithJobDataFileLocked(path, [&] { SysCmd(kCmdRm, kCmdQuiet, "%s", path.c_str()); });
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
