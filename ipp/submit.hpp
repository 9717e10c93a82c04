// Hands one document of an IPP job to the suite's queue, the way the print
// service's interface script does: the front end vprvpxxtty of the
// installation in interface mode, without menus, with a settings file that
// holds the job's choices (or the queue's stored settings), the job's title
// and copies in the request's environment.
//
// Trusts: nothing of the document, which came from the network. The front
// end runs as an unprivileged account when this program runs as root (it
// reads the document, converts PDF with Ghostscript under -dSAFER and
// writes the job), with only standard input, output and error open. The
// title and owner are words this program made, never a client's text.
#pragma once

#include <string>

#include "ipp/accountrun.hpp"

namespace vprint {

struct SubmitRequest {
  std::string program;   // this program (it runs the front end, ipp/settingshelper.hpp)
  std::string appDir;    // installation directory (holds vprvpxxtty)
  std::string queue;     // queue of the printer list
  std::string spoolDir;  // where the front end queues the job
  std::string document;  // readable by the account
  std::string settings;  // settings file for -s, "" for none
  std::string tempDir;   // the front end's TMPDIR (the job's own folder)
  std::string jobBase;   // a unique plain word: the queued job is "<n>.<jobBase>"
  int copies = 1;
};

struct SubmitResult {
  bool queued = false;
  std::string jobName;  // "<n>.<jobBase>" when queued
  std::string message;  // the front end's error lines when not queued
};

SubmitResult SubmitDocument(const SubmitRequest& request, const ProcessAccount& account);

// The job named in the helper's report (its last kQueuedMarker line with a
// control file of spoolDir), "" when none.
std::string QueuedJobOf(const std::string& report, const std::string& spoolDir);

}  // namespace vprint
