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

#include <sys/types.h>

#include <string>

namespace vprint {

// The account documents are processed under.
struct ProcessAccount {
  bool drop = false;  // change to uid/gid before running the front end
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;  // the owner word of the queued jobs
};

// The account to use: "name" when this process runs as root (false when
// it does not exist), else this process's own user.
bool FindProcessAccount(const std::string& name, ProcessAccount& account);

struct SubmitRequest {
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

// The job of spoolDir whose name is "<digits>.<base>", "" when none.
std::string FindQueuedJob(const std::string& spoolDir, const std::string& base);

}  // namespace vprint
