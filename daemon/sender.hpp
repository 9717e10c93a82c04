// The sender child: delivers one job's data file to its printer and reports
// what it does in the printer's status file.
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

#include "daemon/jobtable.hpp"

namespace vprint {

// Size of the reply buffer RdBuf: 1,999 reply bytes and a NUL.
inline constexpr int kReplyBufSize = 2000;
// The data file is read 10 bytes first, then 2,000 bytes at a time.
inline constexpr int kFirstChunkSize = 10;
inline constexpr int kChunkSize = 2000;
// Seconds of silence after which the printer's replies are taken as ended.
inline constexpr int kReplyWindowSeconds = 10;
// Sent when the data file is empty, so the printer still sees a job.
inline constexpr char kEmptyJobText[] = "%!PS-Adobe-2.0\r\n";
// The printer's message that it ignores the rest of a failed job begins
// with this and ends with "]%%".
inline constexpr char kFlushingMarker[] = "%%[ Flushing:";

// Status texts that only the sender writes.
inline constexpr char kMsgStatusNotIdle[] =
    "printing to %s\nwill be sending file %s\nprinter status: \"%s\"\n";
inline constexpr char kMsgStatusDone[] = "done\n%s\n";

// Starts the sender child for record and stores its id in record->Pid.
// Returns the id about one second after the fork, or 0 when no child could
// be created. The child never returns.
pid_t PrintFile(PrintLink* record);

// Network delivery: 0 when the job ended (sent, flushed or abandoned), 1 when
// no TCP socket could be created, 2 when the printer's address cannot be
// built. Waits without limit for the printer to report idle.
int sendfile(const char* host, const char* dataPath);
// Writes all bytes to the socket: 0 when written, non-zero after an error
// (then the socket is closed).
int SendBuffer(int sock, const char* buffer, size_t length);
// Reads the printer's replies until it stays silent for seconds.
void FlushInput(int sock, int seconds);
// Device delivery.
void WriteFile(const char* device, const char* dataPath);
// 1 when written (or nothing more could be written), 0 after a write error.
int WriteBuf(int fd, const char* buffer, size_t length);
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
