#include "daemon/sender.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/seams.hpp"
#include "common/uniquefd.hpp"
#include "common/vprintbase.hpp"
#include "daemon/instance.hpp"
#include "daemon/status.hpp"
#include "daemon/wakeup.hpp"
#include "spool/spool.hpp"
#include "spool/spoolfile.hpp"

namespace vprint {

namespace {

UniqueFd PrintSocket;       // TCP connection to the printer, or none
char RdBuf[kReplyBufSize];  // the printer's replies, NUL-terminated
int RdBufI = 0;             // reply bytes held in RdBuf
int flFlush = 0;            // the printer's flushing message arrived whole
int flStartFlush = 0;       // the flushing message has begun
int flConnected = 0;        // the TCP connection is up

// The control file of the job being sent, as it was when the sender started.
struct SenderJobFile {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
} senderJob;

inline constexpr double kFlushedJobPauseSeconds = 5;
inline constexpr double kPrintServicePauseSeconds = 10;
inline constexpr int kSenderNiceness = -10;
// Bytes of the data file read at once: many whole chunks.
inline constexpr size_t kReadBlockSize = 32 * kChunkSize;
// How often the wait for the printer's acknowledgements looks again.
inline constexpr int kAckPollMillis = 10;
// Room for a status text: 4,095 characters and a NUL.
inline constexpr size_t kStatusTextSize = 4096;

// Reasons a delivery failed, shown with kMsgStatusError ("ERROR: %s\n").
inline constexpr char kReasonUnknownHost[] = "the printer's host name cannot be resolved";
inline constexpr char kReasonStalled[] = "Send time-out: the printer stopped taking data";
inline constexpr char kReasonNoLp[] = "lp cannot be found";
inline constexpr char kReasonLpFailed[] = "lp did not accept the job";
inline constexpr char kReasonShortWrite[] = "the device took only part of the job";

using Clock = std::chrono::steady_clock;

bool WaitReadable(int fd, long millis) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, static_cast<int>(std::max(0L, millis))) > 0;
}

int Fail(const char* reason, int outcome = kSenderRetry) {
  PutStatus(kMsgStatusError, reason);
  return outcome;
}

// Asks the printer until it reports idle, showing every other answer. Ends
// early when the job was removed meanwhile or the host cannot be resolved.
int WaitForIdle(const char* host, const char* dataPath) {
  sockaddr_in probe;
  if (GetAddress(&probe, host, AF_INET, StatusPort()) != 0) return Fail(kReasonUnknownHost);
  char reply[kStatusReplySize];
  for (;;) {
    if (!SenderJobQueued()) return kSenderJobGone;
    const char* text = GetStatus(host, reply);
    if (text && IsIdleStatus(text)) return kSenderDelivered;
    if (text) PutStatus(kMsgStatusNotIdle, host, dataPath, text);
    ScaledSleep(std::rand() % 3 + 2);
  }
}

// A send that moves nothing for kStallSeconds fails instead of waiting for
// ever on a printer that stopped reading.
void LimitSendStall(int sock) {
  long millis = std::max(1L, ScaledMillis(kStallSeconds));
  timeval limit{millis / 1000, static_cast<suseconds_t>(millis % 1000 * 1000)};
  setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Connects PrintSocket to the printer's job port once it is idle. A refused
// or failing connection is a failed attempt: the printer's state (or the
// error) is shown and the daemon tries again after its pause.
int ConnectWhenIdle(const char* host, const char* dataPath) {
  if (int waited = WaitForIdle(host, dataPath); waited != kSenderDelivered) return waited;
  PrintSocket.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!PrintSocket.valid()) return Fail(kSocketOpenError);
  sockaddr_in printer;
  if (GetAddress(&printer, host, AF_INET, DataPort()) != 0) return Fail(kReasonUnknownHost);
  PutStatus(kMsgStatusConnecting, host, host);
  if (connect(PrintSocket.get(), reinterpret_cast<sockaddr*>(&printer), sizeof printer) == 0) {
    LimitSendStall(PrintSocket.get());
    return kSenderDelivered;
  }
  int error = errno;
  PrintSocket.Reset();
  char reply[kStatusReplySize];
  if (const char* text = GetStatus(host, reply))
    PutStatus(kMsgStatusConnectingReply, host, host, text);
  else
    PutStatus(kMsgStatusError, std::strerror(error));
  return kSenderRetry;
}

long OpenedFileSize(int fd, const char* path) {
  struct stat info;
  if (fstat(fd, &info) != 0) SysError("%s", path);
  return static_cast<long>(info.st_size);
}

// The progress text written after each chunk. Only its percentage changes,
// and only about a hundred times over a job, so the text is formatted again
// only then; it is still written after every chunk.
class ProgressText {
 public:
  ProgressText(const char* host, const char* dataPath, long size)
      : host_(host), dataPath_(dataPath), size_(size) {}
  void Put(long sent) {
    int percent = ProgressPercent(sent, size_);
    if (percent != percent_) Format(percent);
    PutStatusText(text_, length_);
  }

 private:
  void Format(int percent) {
    int length = std::snprintf(text_, sizeof text_, kMsgStatusPercentSent, host_, dataPath_, percent);
    length_ = static_cast<size_t>(std::clamp(length, 0, static_cast<int>(sizeof text_) - 1));
    percent_ = percent;
  }

  const char* host_;
  const char* dataPath_;
  long size_;
  int percent_ = -1;
  char text_[kStatusTextSize];
  size_t length_ = 0;
};

// Sends the data file in chunks with a progress text after each; the number
// of bytes sent, or -1 when the printer connection failed (then written
// holds how many went out before). The first read
// takes 10 bytes and every further one many whole chunks at once, so the
// chunks (10 bytes, then 2,000 each) are those of one read per chunk while
// the file costs one read per kReadBlockSize bytes.
long SendDataFile(int fd, const char* host, const char* dataPath, long& written) {
  ProgressText progress(host, dataPath, OpenedFileSize(fd, dataPath));
  auto block = std::make_unique<char[]>(kReadBlockSize);
  long total = 0;
  for (size_t want = kFirstChunkSize;; want = kReadBlockSize) {
    ssize_t got = read(fd, block.get(), want);
    if (got <= 0) return total;
    size_t held = static_cast<size_t>(got);
    for (size_t at = 0; at < held;) {
      size_t length = std::min<size_t>(kChunkSize, held - at);
      if (SendBuffer(PrintSocket.get(), block.get() + at, length) != 0) return -1;
      at += length;
      total += static_cast<long>(length);
      written = total;
      progress.Put(total);
    }
  }
}

void KeepReplyByte(char byte) {
  if (RdBufI >= kReplyBufSize - 1) return;
  RdBuf[RdBufI++] = byte;
  std::string_view held(RdBuf, static_cast<size_t>(RdBufI));
  if (!flStartFlush && held.find(kFlushingMarker) != std::string_view::npos) flStartFlush = 1;
  if (flStartFlush && held.size() >= 3 && held.substr(held.size() - 3) == "]%%") flFlush = 1;
}

// What one read of the printer's replies found.
enum class ReplyRead { kBytes, kNone, kEnded, kFailed };

bool replyEnded = false;  // the printer closed its side of the connection

// Reads what the printer has sent, if anything, without waiting; every byte
// goes through KeepReplyByte (kept up to the buffer's size, the rest only
// read). A read error is shown in the status file.
ReplyRead ReadReplies(int sock) {
  if (replyEnded) return ReplyRead::kEnded;
  char block[4096];
  ssize_t got = recv(sock, block, sizeof block, MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return ReplyRead::kNone;
  if (got < 0) {
    PutStatus(kMsgStatusError, std::strerror(errno));
    return ReplyRead::kFailed;
  }
  if (got == 0) {
    replyEnded = true;
    return ReplyRead::kEnded;
  }
  for (ssize_t i = 0; i < got; ++i) KeepReplyByte(block[i]);
  RdBuf[RdBufI] = '\0';
  return ReplyRead::kBytes;
}

// Reads whatever the printer has sent until nothing more is there, so the
// close that follows finds no unread input: closing with unread input
// resets the connection, and a reset makes the printer drop the bytes its
// TCP acknowledged but it had not read yet.
void DrainReplies(int sock) {
  while (ReadReplies(sock) == ReplyRead::kBytes) {
  }
}

bool ConnectionFailed(int sock) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error == 0) return false;
  PutStatus(kMsgStatusError, std::strerror(error));
  return true;
}

// True once the printer's TCP has acknowledged every byte sent and the end
// of the job; false when the connection failed (a printer that hung up
// mid-job resets the bytes that arrive after its close) or no byte was
// acknowledged for the stall time. A written send only means the bytes are
// on their way. The printer's replies are read meanwhile: a printer that
// waits until its replies are taken must not hold up its own job.
bool PrinterTookEverything(int sock) {
  auto stallLimit = std::chrono::milliseconds(ScaledMillis(kStallSeconds) + 1);
  auto end = Clock::now() + stallLimit;
  for (int left = -1;;) {
    if (ConnectionFailed(sock)) return false;
    int queued = 0;
    if (ioctl(sock, SIOCOUTQ, &queued) != 0 || queued == 0) return !ConnectionFailed(sock);
    if (left < 0 || queued < left) end = Clock::now() + stallLimit;  // a slow printer still takes bytes
    left = queued;
    if (Clock::now() >= end) {
      Fail(kReasonStalled);
      return false;
    }
    pollfd entry{sock, static_cast<short>(replyEnded ? 0 : POLLIN), 0};
    if (poll(&entry, 1, kAckPollMillis) > 0 && ReadReplies(sock) == ReplyRead::kFailed) return false;
  }
}

// After the job's last byte: the printer is told that the job ended (the
// sending side of the connection is shut), and the connection is closed
// only once the printer's TCP has acknowledged every byte and then the
// printer closed the connection, stayed silent for the reply window, or
// went on talking until the reply limit; what it sent is read first.
int FinishJob(int sock) {
  shutdown(sock, SHUT_WR);
  if (!PrinterTookEverything(sock)) return kSenderRetryReached;
  if (!FlushInput(sock, kReplyWindowSeconds)) return kSenderRetryReached;
  DrainReplies(sock);
  return kSenderDelivered;
}

// A device is only written when it is one: a character device or a FIFO.
// It is neither created nor truncated.
UniqueFd OpenDevice(const char* device) {
  UniqueFd fd(open(device, O_WRONLY | O_NOCTTY | O_CLOEXEC));
  struct stat info;
  if (!fd.valid() || fstat(fd.get(), &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)))
    return UniqueFd();
  return fd;
}

// Opens the job's data file. A missing data file leaves a control file that
// can never be sent, so the control file goes too (the job was removed); a
// data file that is a symbolic link is never followed and the job is set
// aside; any other failure (no permission yet) is tried again.
int OpenDataFile(const char* dataPath, UniqueFd& fd) {
  // A spool file: not followed, not waited on, a plain file with one link.
  SpoolFileFault fault = SpoolFileFault::kNone;
  fd = OpenSpoolFile(dataPath, &fault);
  if (fd.valid()) return kSenderDelivered;
  std::fprintf(stderr, kMsgCantOpenLine, dataPath);
  PutStatus(kMsgCantOpenLine, dataPath);
  if (fault == SpoolFileFault::kNotRegular || fault == SpoolFileFault::kSeveralLinks)
    return kSenderInvalidJob;
  if (fault != SpoolFileFault::kMissing) return kSenderRetry;
  if (SenderJobQueued()) unlink(senderJob.path.c_str());
  return kSenderJobGone;
}

int DeliverToQueue(const PrintLink* record, const char* dataPath) {
  ScaledSleep(kPrintServicePauseSeconds);
  if (!SenderJobQueued()) return kSenderJobGone;
  // An unresolved command would end the whole sender as if all went well.
  if (!GetComEntry(kCmdLp).szPath) return Fail(kReasonNoLp);
  signal(SIGPIPE, SIG_DFL);  // lp runs with the signals a command expects
  int status = SysCmd(kCmdLp, kCmdQuiet, "-d %s %s", record->szPrinter, dataPath);
  return status == 0 ? kSenderDelivered : Fail(kReasonLpFailed);
}

int Deliver(const PrintLink* record, const char* dataPath) {
  switch (record->ConnType) {
    case ConnKind::kNis:
    case ConnKind::kLocalNet: {
      int outcome = sendfile(record->szPrinter, dataPath);
      if (outcome == kSenderDelivered && flFlush) ScaledSleep(kFlushedJobPauseSeconds);
      return outcome;
    }
    case ConnKind::kDirect:
      return WriteFile(record->szPrinter, dataPath);
    case ConnKind::kServer:
      return DeliverToQueue(record, dataPath);
    case ConnKind::kUnknown:
      break;
  }
  return kSenderInvalidJob;
}

// The sender has its own process but not the daemon's duties: it lets go of
// the single-instance lock (an orphaned sender must not keep a new daemon
// out), takes signals the default way and gets EPIPE instead of SIGPIPE.
void BecomeSender() {
  ReleaseDaemonLock();
  RestoreSignalsInChild();
  signal(SIGPIPE, SIG_IGN);
  errno = 0;
  if (nice(kSenderNiceness) == -1 && errno != 0) {
    // Without the privilege the priority simply stays.
  }
}

void RemoveJobFiles(const PrintLink* record) {
  // A job removed meanwhile may have left its name to a new job: only the
  // control file the sender started with is removed, and its data file.
  if (!SenderJobQueued()) return;
  unlink(senderJob.path.c_str());
  unlink((std::string(record->szPrinterDir) + "/" + record->szDataFile).c_str());
}

[[noreturn]] void RunSender(const PrintLink* record) {
  BecomeSender();
  std::string statusPath = StatusFilePath(record->szPrinterDir);
  SetStatusFile(statusPath.c_str());
  PutStatus("%s", kMsgStatusPrinting);
  SetSenderJob((std::string(record->szPrinterDir) + "/" + record->szCtrlFile).c_str());
  if (!SenderJobQueued()) ExitPrintFile(kSenderJobGone);
  std::string dataPath = std::string(record->szPrinterDir) + "/" + record->szDataFile;
  ClearReplies();
  int outcome = Deliver(record, dataPath.c_str());
  if (outcome != kSenderDelivered) ExitPrintFile(outcome);
  PutStatus(kMsgStatusDone, RdBuf);
  RemoveJobFiles(record);
  ExitPrintFile(kSenderDelivered);
}

}  // namespace

pid_t PrintFile(PrintLink* record) {
  std::fflush(nullptr);  // nothing buffered is written twice
  pid_t pid = fork();
  record->Pid = pid > 0 ? pid : 0;
  if (pid < 0) return 0;
  if (pid == 0) RunSender(record);
  return pid;
}

int sendfile(const char* host, const char* dataPath) {
  if (int failure = ConnectWhenIdle(host, dataPath); failure != kSenderDelivered) return failure;
  flConnected = 1;
  ClearReplies();
  PutStatus(kMsgStatusSending, host, dataPath);
  UniqueFd fd;
  if (int failure = OpenDataFile(dataPath, fd); failure != kSenderDelivered) {
    PrintSocket.Reset();
    return failure;
  }
  long written = 0;
  long sent = SendDataFile(fd.get(), host, dataPath, written);
  fd.Reset();
  if (sent < 0) return written > 0 ? kSenderRetryReached : kSenderRetry;
  if (sent == 0) {
    // An empty job: the printer's replies first; unless it flushed the job,
    // it then gets a header, so it still sees a job.
    if (!FlushInput(PrintSocket.get(), kReplyWindowSeconds)) {
      PrintSocket.Reset();
      return kSenderRetryReached;
    }
    if (!flFlush && SendBuffer(PrintSocket.get(), kEmptyJobText, std::strlen(kEmptyJobText)) != 0)
      return kSenderRetryReached;
  }
  int outcome = FinishJob(PrintSocket.get());
  PrintSocket.Reset();
  return outcome;
}

int SendBuffer(int sock, const char* buffer, size_t length) {
  while (length > 0) {
    ssize_t written = send(sock, buffer, length, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      bool stalled = errno == EAGAIN || errno == EWOULDBLOCK;
      PutStatus(kMsgStatusError, stalled ? kReasonStalled : std::strerror(errno));
      if (sock == PrintSocket.get())
        PrintSocket.Reset();
      else if (sock > 0)
        close(sock);
      return 1;
    }
    if (written == 0) return 0;
    buffer += written;
    length -= static_cast<size_t>(written);
  }
  return 0;
}

bool FlushInput(int sock, int seconds) {
  // The window is counted from the latest byte: the printer may pause
  // between messages. The whole wait is bounded all the same.
  long window = ScaledMillis(seconds) + 1;
  auto end = Clock::now() + std::chrono::milliseconds(ScaledMillis(kReplyLimitSeconds) + 1);
  RdBuf[RdBufI] = '\0';
  for (;;) {
    long left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (replyEnded || left <= 0 || !WaitReadable(sock, std::min(window, left))) return true;
    ReplyRead read = ReadReplies(sock);
    if (read == ReplyRead::kFailed) return false;
  }
}

int WriteFile(const char* device, const char* dataPath) {
  UniqueFd out = OpenDevice(device);
  if (!out.valid()) {
    std::fprintf(stderr, kMsgStatusCantOpen, device);
    PutStatus(kMsgCantOpenLine, device);
    return kSenderRetry;
  }
  UniqueFd in;
  if (int failure = OpenDataFile(dataPath, in); failure != kSenderDelivered) return failure;
  long size = OpenedFileSize(in.get(), dataPath);
  PutStatus(kMsgStatusPrintingTo, device);
  char chunk[kChunkSize];
  long copied = 0;
  bool failed = false;
  int error = 0;
  for (ssize_t got; !failed && (got = read(in.get(), chunk, sizeof chunk)) > 0;) {
    failed = !WriteBuf(out.get(), chunk, static_cast<size_t>(got));
    error = errno;
    if (!failed) copied += got;
  }
  PutStatus(kMsgStatusPercentSent, device, dataPath, ProgressPercent(copied, size));
  int failure = copied > 0 ? kSenderRetryReached : kSenderRetry;
  if (failed) return Fail(std::strerror(error), failure);
  if (copied != size) return Fail(kReasonShortWrite, failure);
  return kSenderDelivered;
}

int WriteBuf(int fd, const char* buffer, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, buffer, length);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      int error = errno;
      std::perror("");
      errno = error;
      return 0;
    }
    if (written == 0) return 1;
    buffer += written;
    length -= static_cast<size_t>(written);
  }
  return 1;
}

void SetSenderJob(const char* ctrlPath) {
  senderJob = SenderJobFile{};
  senderJob.path = ctrlPath;
  struct stat info;
  if (stat(ctrlPath, &info) != 0) return;
  senderJob.device = info.st_dev;
  senderJob.inode = info.st_ino;
  senderJob.known = true;
}

bool SenderJobQueued() {
  if (senderJob.path.empty()) return true;  // no job to watch (a sender function called alone)
  struct stat info;
  return senderJob.known && stat(senderJob.path.c_str(), &info) == 0 && info.st_dev == senderJob.device &&
         info.st_ino == senderJob.inode;
}

void ExitPrintFile(int status) {
  PrintSocket.Reset();
  std::fflush(nullptr);
  _exit(status);
}

int ProgressPercent(long sent, long size) {
  if (size <= 0) return 100;
  return static_cast<int>(static_cast<double>(sent) / static_cast<double>(size) * 100.0);
}

const char* ReplyText() {
  return RdBuf;
}
int ReplyLength() {
  return RdBufI;
}
bool FlushStarted() {
  return flStartFlush != 0;
}
bool FlushSeen() {
  return flFlush != 0;
}

void ClearReplies() {
  std::memset(RdBuf, 0, sizeof RdBuf);
  RdBufI = 0;
  replyEnded = false;
  flFlush = 0;
  flStartFlush = 0;
}

}  // namespace vprint
