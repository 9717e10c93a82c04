// The printer application's state shared by the server's threads: where the
// installation and this program's own files are, the account documents are
// processed under, and the queues that are IPP printers with what each can
// do. Guarded by its own lock; the capabilities handed to the IPP server
// stay alive for the rest of the run (the server keeps pointers into them).
#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ipp/capabilities.hpp"
#include "ipp/queues.hpp"
#include "ipp/submit.hpp"

namespace vprint {

struct AppState {
  std::string program;   // this program's own path (for its helper runs)
  std::string appDir;    // the installation directory
  std::string listPath;  // its printer list
  std::string stateDir;  // "<spool root>/vprint-ipp": spool, work files, local socket
  ProcessAccount account;

  std::mutex mutex;  // guards what follows
  std::vector<IppQueue> queues;
  std::map<std::string, std::shared_ptr<const Capabilities>> caps;  // by queue
  std::vector<std::shared_ptr<const Capabilities>> handedOut;       // never released
  std::string listStamp;  // size, time and inode of the list when it was read
};

AppState& App();

// The queue and capabilities of a printer name; false when it is not (or
// no longer) one of the queues.
bool QueueOf(const std::string& name, IppQueue& queue, std::shared_ptr<const Capabilities>& caps);

}  // namespace vprint
