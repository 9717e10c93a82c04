// The queues that become IPP printers: the entries of the suite's printer
// list, read the way the daemon reads it. The list is the administrator's
// configuration and trusted as such; a queue whose name cannot be part of
// a printer's URI path is left out (and said so in the log).
#pragma once

#include <string>
#include <vector>

namespace vprint {

struct IppQueue {
  std::string queue;        // queue name: the printer's name and URI path
  std::string ppdFile;      // the queue's PPD file
  std::string destination;  // host, device or print-service queue
  std::string connType;     // NIS, LOCAL_NET, DIRECT or SERVER
  std::string spoolDir;     // where the front end queues its jobs
  bool operator==(const IppQueue&) const = default;
};

// The installation directory of the running program (its own directory,
// links resolved), "" when unknown.
std::string OwnInstallationDir();
// "<appDir>/../M6zzprinters".
std::string PrinterListOf(const std::string& appDir);

// A queue name usable as an IPP printer name and URI path: 1 to 64 letters,
// digits, "_", "-" or ".", not starting with "." or "-".
bool IsIppQueueName(const std::string& name);

// The queues of the printer list at path, in list order; a queue listed
// twice counts once (its first line, as the front end finds it). Names
// that are not IsIppQueueName are put into skipped. False when the list
// cannot be read.
bool ReadIppQueues(const std::string& listPath, std::vector<IppQueue>& queues,
                   std::vector<std::string>* skipped = nullptr);

// What turns the printers of before into those of after: the queues to
// remove (gone, or changed in any field) and those to add (new or changed).
struct QueueChanges {
  std::vector<std::string> removed;
  std::vector<IppQueue> added;
};
QueueChanges CompareQueues(const std::vector<IppQueue>& before, const std::vector<IppQueue>& after);

}  // namespace vprint
