// vprint, the suite's CUPS backend. The print service runs it
// - with no arguments to discover devices: it prints one discovery line per
//   queue of the printer list (backend/deviceuri.hpp);
// - with the job id, user, title, copies, options and, when the job is one
//   file, that file's name, for every job of a print-service queue whose
//   device URI is "vprint:/QUEUE" (in DEVICE_URI and argv[0]).
//
// A job is submitted through the front end's interface mode, in this
// process, exactly as the interface script would run it: without menus, with
// the queue's stored settings (settings/QUEUE in the installation directory)
// when it has them, the print-service user as the job's owner on this host,
// and the title and copies of the job. The document is read whole (standard
// input into a private temporary file) before anything is queued. Messages
// for the print service are "STATE:", "INFO:" and "ERROR:" lines on standard
// error; the exit status is one of backend/backendstatus.hpp.
//
// Trust: the arguments come from the print service, but the title, user and
// options hold whatever a user gave it. They reach the front end only as the
// request's environment, which it already takes as untrusted text; the queue
// name must be a plain word of the printer list.
#pragma once

#include <string>

namespace vprint {

// The installation directory: the directory of the running program with
// every link resolved, when the front end vprvpxxtty is there too (the
// program in the installation directory, or a link to it in CUPS's backend
// folder); else /opt/Vantra/vpxx, where the Debian package installs the
// suite and from where its copy in CUPS's backend folder takes it, when the
// front end is there; "" otherwise.
std::string BackendAppDir();

// The whole run; returns the exit status (a submitted job ends the process
// from inside the front end instead, with the same statuses).
int RunBackend(int argc, char** argv);

}  // namespace vprint
