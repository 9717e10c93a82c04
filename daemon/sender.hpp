// The sender child: delivers one job's data file to its printer and reports
// what it does in the printer's status file.
//
// The delivery contract, kept by the sender and the daemon together:
// - A job's files are removed only after it was delivered. To a network
//   printer, delivered means: after the job's last byte the sender shut its
//   sending side of the connection, the printer's TCP acknowledged every byte
//   of the job and that end, and then the printer closed the connection,
//   stayed silent for the reply window, or (a printer that never stops
//   talking) the reply limit passed; everything the printer sent was read
//   before the sender closed, so the close never resets the connection. A
//   printer that drops data after its TCP acknowledged it cannot be told
//   from one that printed it: raw TCP carries no receipt beyond that. To a
//   device: every byte was written. To the print service: lp ended with
//   status 0. Removal by vprm (the job's owner or the administrator) is the
//   only other way a job leaves the spool.
// - Every failure before that keeps both files. The sender leaves the reason
//   in the status file and ends with kSenderRetry (nothing reached the
//   printer) or kSenderRetryReached (bytes did); the daemon shows the reason
//   with "will try again" and starts the job again, from its first byte, after
//   a pause that grows from 30 seconds, doubling, to at most 10 minutes (all
//   pauses scaled by VPRINT_TIME_SCALE). A printer that hangs up mid-job gets
//   the whole job again.
// - One job is sent at most once at a time, by at most one daemon on the
//   machine (the daemon's single-instance lock; a sender never holds it).
// - Nothing waits for ever in silence: a printer that stops taking data for
//   kStallSeconds fails the attempt, the reply wait ends after
//   kReplyLimitSeconds however chatty the printer is, and a sender whose job
//   was removed meanwhile notices it while it waits and ends.
//
// Speaks: to a network printer, the status exchange (status.hpp) and then a
// TCP connection carrying the data file's bytes unchanged, after which it
// reads what the printer sends back; to a device, plain writes; to a queue of
// the print service, the lp command.
// Trusts: nothing the printer sends (kept to 1,999 bytes and only scanned for
// the flushing message); the job's data file is opened without following a
// symbolic link, and a device is written only when it is a character device
// or a FIFO, because users can write the spool directories the daemon reads.
#pragma once

#include <sys/types.h>

#include <string>

#include "daemon/jobtable.hpp"

namespace vprint {

// Size of the reply buffer RdBuf: 1,999 reply bytes and a NUL.
inline constexpr int kReplyBufSize = 2000;
// A network job's first read takes 10 bytes; a device gets the job in
// chunks of 2,000 bytes.
inline constexpr int kFirstChunkSize = 10;
inline constexpr int kChunkSize = 2000;
// Seconds of silence after which the printer's replies are taken as ended.
inline constexpr int kReplyWindowSeconds = 10;
// A send that moves no byte for this long fails the attempt.
inline constexpr int kStallSeconds = 60;
// The reply wait ends after this long even when the printer never falls silent.
inline constexpr int kReplyLimitSeconds = 60;
// Sent when the data file is empty, so the printer still sees a job.
inline constexpr char kEmptyJobText[] = "%!PS-Adobe-2.0\r\n";
// The printer's message that it ignores the rest of a failed job begins
// with this and ends with "]%%".
inline constexpr char kFlushingMarker[] = "%%[ Flushing:";

// Status texts that only the sender writes.
inline constexpr char kMsgStatusNotIdle[] =
    "printing to %s\nwill be sending file %s\nprinter status: \"%s\"\n";
inline constexpr char kMsgStatusDone[] = "done\n%s\n";

// Exit statuses of a sender child: what happened to its job.
enum SenderExit : int {
  kSenderDelivered = 0,   // delivered; the sender removed the job's files
  kSenderRetry = 1,       // not delivered; files kept, the reason in the status file
  kSenderJobGone = 2,     // the job was removed while the sender worked on it
  kSenderInvalidJob = 3,  // the job names no known way of delivery; never sent
  kSenderRetryReached = 4,  // not delivered, but bytes of it reached the printer
                            // (connection cut mid-job, no acknowledgement, ...)
};

// Starts the sender child for record and stores its id in record->Pid.
// Returns the id at once, or 0 when no child could be created. The child
// never returns; it ends with one of the SenderExit statuses. It is the
// daemon's own program started anew (without copying the daemon, whose
// queue may be long), given the task on its command line and the job's
// locked data descriptor; when that cannot be done, a fork of the daemon.
pid_t PrintFile(PrintLink* record);
// True when the program was started as a sender by PrintFile, and the
// sender's run for that start (it never returns).
bool IsSenderStart(int argc, char** argv);
[[noreturn]] void RunSenderProgram(char** argv);

// Network delivery: kSenderDelivered when the job was delivered as the
// contract above says (also when the printer flushed it), kSenderRetry after
// a failure before any byte went out (socket, unknown host, refused
// connection), kSenderRetryReached after one that came later (failed or
// stalled send, bytes never acknowledged, connection reset), kSenderJobGone
// when the job was removed while waiting for the printer. Waits for the printer to report idle as long as it
// answers otherwise, showing each answer.
// dataFd: the job's data file as the daemon's check opened it (sent from
// its first byte at each attempt); -1 opens dataPath.
int sendfile(const char* host, const char* dataPath, int dataFd = -1);
// Writes all bytes to the socket: 0 when written, non-zero after an error
// (then the socket is closed).
int SendBuffer(int sock, const char* buffer, size_t length);
// Reads the printer's replies until it stays silent for seconds, closes the
// connection or kReplyLimitSeconds have passed; false when the connection
// failed (reset) instead of ending.
bool FlushInput(int sock, int seconds);
// Device delivery: kSenderDelivered when every byte was written, else
// kSenderRetry, or kSenderRetryReached once bytes were written (the reason
// in the status file).
int WriteFile(const char* device, const char* dataPath, int dataFd = -1);
// 1 when written (or nothing more could be written), 0 after a write error.
int WriteBuf(int fd, const char* buffer, size_t length);
// The job the sender works on, for noticing its removal (JobStillQueued):
// while it waits for the printer, and within about a second while it sends,
// waits for the acknowledgements or reads the replies; then the sender
// closes the connection, removes nothing and ends with kSenderJobGone. An
// empty ctrlName watches no job.
void SetSenderJob(const std::string& printerDir, const std::string& ctrlName, const JobIdentity& job);

// Ends the sender child with status, closing the printer connection.
[[noreturn]] void ExitPrintFile(int status);

// Percentage of size that sent bytes make, truncated; 100 for an empty file.
int ProgressPercent(long sent, long size);

// The replies kept from the printer (RdBuf) and the flushing flags.
const char* ReplyText();
int ReplyLength();
bool FlushStarted();  // flStartFlush
bool FlushSeen();     // flFlush
void ClearReplies();

}  // namespace vprint
