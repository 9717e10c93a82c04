// The lpd input filter's run: the filter script VantraPrintvpxxLpd hands
// its front-end options to "vprint --lpd-filter OPTIONS...", which runs the
// front end in filter mode (in lpd's spool directory, with the document on
// standard input) and, once the request's last document has queued the
// suite's job, stays with that job until the suite is done with it. So lpq
// shows the request as printing until the printer has it, and lprm of the
// active request (lpd sends its filters SIGINT) removes the suite's job.
// Progress and outcome go to standard error, lpd's log of the queue.
//
// Exit statuses, as lpd reads a filter's: 0 printed (also a document that
// only adds to a request still being read); 1 print the request again (no
// suite daemon serves: the job is taken back); 2 discard it (the front end
// could not take it, or the suite held, refused or removed the job, or
// recorded no outcome for it).
#pragma once

namespace vprint {

inline constexpr char kLpdFilterOption[] = "--lpd-filter";

inline constexpr int kLpdPrinted = 0;
inline constexpr int kLpdReprint = 1;
inline constexpr int kLpdDiscard = 2;

// argv[1] is kLpdFilterOption; argv[2...] are the front end's options.
int RunLpdFilter(int argc, char** argv);

}  // namespace vprint
