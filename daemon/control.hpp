// The daemon's control socket: removal and release requests from the queue
// tools and the print-service glue, and the question which job is being sent.
//
// Speaks: the line protocol of spool/controlclient.hpp on the Unix stream
// socket "<spool root>/.VPrintD.sock", which the serving daemon creates
// (mode 0666, so any local user can ask).
// Trusts: nothing a client sends about itself. Who asks is taken from the
// kernel (SO_PEERCRED) when the connection is accepted; the request names
// only a queue of the administrator's printer list and a plain job name of
// that queue's spool directory. A user may remove the jobs whose control
// file names that user as owner, root any job (spool/jobrights.hpp); only
// root may release a held job. A client that connects and stays silent
// costs the daemon nothing: connections are served without waiting, at most
// kControlConnectionsMax at a time, and dropped after a short while.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace vprint {

inline constexpr size_t kControlConnectionsMax = 32;

// Creates the socket in the spool root, replacing one left by an earlier
// daemon (only the lock holder calls this). False when it cannot: the daemon
// then serves without it and the tools fall back to their own rights.
bool OpenControlSocket();
// Closes the socket and every open connection (a sender child does this).
void CloseControlSocket();

// Adds the descriptors a wait should watch for requests.
void AddControlPollFds(std::vector<pollfd>& fds);
// Accepts new connections and answers every complete request, never
// waiting; true when a request changed a queue (a job removed or released),
// so the daemon should look at its tasks and directories now.
bool ServeControlRequests();

// The answer to one request line from the user with id caller, with its
// closing "end" line. Removals unlink the job's files, stop the sender
// that is sending the job and add a line to the queue's history.
std::string AnswerControlRequest(std::string_view line, uid_t caller, bool* changed = nullptr);

}  // namespace vprint
