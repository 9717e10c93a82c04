// The serving daemon's control socket, as the queue tools, the print-service
// backend and the printer application use it: remove a job, release a held
// job, and ask which job is being sent.
//
// Speaks: one request line to the Unix stream socket "<spool root>/.VPrintD.sock"
//   remove QUEUE JOB      JOB is a job name or "all" (the caller's jobs; root: every job)
//   release QUEUE JOB     root only
//   sending QUEUE         the job being sent, if any
// and reads the answer: lines ending with a line "end"; the first is "ok" or
// "error <reason>", the lines between hold the removed jobs or the job being
// sent. No request names the caller: the daemon takes who asks from the
// kernel (the socket's peer credentials), so a client cannot speak for
// another user.
// Trusts: the answer only as words to show and as yes or no; the socket lies
// in the spool root, which only the installation's owner can write.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vprint {

inline constexpr char kControlSocketName[] = ".VPrintD.sock";

// The request words and the answer words, shared by the daemon and its clients.
inline constexpr char kControlRemove[] = "remove";
inline constexpr char kControlRelease[] = "release";
inline constexpr char kControlSending[] = "sending";
inline constexpr char kControlAllJobs[] = "all";
inline constexpr char kControlOk[] = "ok";
inline constexpr char kControlError[] = "error";
inline constexpr char kControlEnd[] = "end";

// The reasons after "error".
inline constexpr char kControlBadRequest[] = "bad request";
inline constexpr char kControlUnknownQueue[] = "unknown queue";
inline constexpr char kControlNoSuchJob[] = "no such job";
inline constexpr char kControlNotOwner[] = "not your job";
inline constexpr char kControlRootOnly[] = "only root may release jobs";
inline constexpr char kControlNotHeld[] = "the job is not held";
inline constexpr char kControlCannotRemove[] = "the daemon cannot remove the job";

// Longest request line the daemon reads (a queue and a job name fit).
inline constexpr size_t kControlRequestMax = 1024;

// "<spool root>/.VPrintD.sock".
std::string ControlSocketPath();

enum class ControlResult {
  kOk,        // the daemon did it
  kRefused,   // the daemon answered "error <reason>"
  kNoDaemon,  // no daemon answered (none serves, or the answer was cut)
};

struct ControlAnswer {
  ControlResult result = ControlResult::kNoDaemon;
  std::string reason;              // after "error ", when refused
  std::vector<std::string> lines;  // between the first line and "end"
};

// Sends one request line (without its line end) and reads the whole answer,
// waiting at most timeoutMillis for each step.
ControlAnswer AskDaemon(std::string_view request, int timeoutMillis = 10000);

ControlAnswer RemoveJobThroughDaemon(std::string_view queue, std::string_view job);
ControlAnswer ReleaseJobThroughDaemon(std::string_view queue, std::string_view job);
// The name of the job the daemon is sending on queue; empty when none is
// being sent or no daemon answers.
std::string JobBeingSent(std::string_view queue);

// Splits answer text into an answer; kNoDaemon when it does not end with "end".
ControlAnswer ParseControlAnswer(std::string_view text);

}  // namespace vprint
