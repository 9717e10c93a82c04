#include "daemon/sender.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/seams.hpp"
#include "common/vprintbase.hpp"
#include "daemon/status.hpp"
#include "spool/spool.hpp"
#include "spool/spoolfile.hpp"

namespace vprint {

namespace {

int PrintSocket = -1;       // TCP connection to the printer, or not positive
char RdBuf[kReplyBufSize];  // the printer's replies, NUL-terminated
int RdBufI = 0;             // reply bytes held in RdBuf
int flFlush = 0;            // the printer's flushing message arrived whole
int flStartFlush = 0;       // the flushing message has begun
int flConnected = 0;        // the TCP connection is up

inline constexpr int kDataPathSize = 256;
inline constexpr double kForkPauseSeconds = 1;
inline constexpr double kFlushedJobPauseSeconds = 5;
inline constexpr double kPrintServicePauseSeconds = 10;
inline constexpr int kSenderNiceness = -10;
// Bytes of the data file read at once: many whole chunks.
inline constexpr size_t kReadBlockSize = 32 * kChunkSize;
// Room for a status text: 4,095 characters and a NUL.
inline constexpr size_t kStatusTextSize = 4096;

void ClosePrintSocket() {
  if (PrintSocket > 0) close(PrintSocket);
  PrintSocket = -1;
}

bool WaitReadable(int fd, long millis) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, static_cast<int>(millis)) > 0;
}

// Asks the printer until it reports idle, showing every other answer.
void WaitForIdle(const char* host, const char* dataPath) {
  char reply[kStatusReplySize];
  for (;;) {
    const char* text = GetStatus(host, reply);
    if (text && IsIdleStatus(text)) return;
    if (text) PutStatus(kMsgStatusNotIdle, host, dataPath, text);
    ScaledSleep(std::rand() % 3 + 2);
  }
}

// Connects PrintSocket to the printer's job port once it is idle; after a
// refused connection the printer's state is shown and the wait starts again.
int ConnectWhenIdle(const char* host, const char* dataPath) {
  for (;;) {
    WaitForIdle(host, dataPath);
    PrintSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (PrintSocket < 0) {
      PutStatus(kMsgStatusError, kSocketOpenError);
      return 1;
    }
    sockaddr_in printer;
    if (GetAddress(&printer, host, AF_INET, DataPort()) != 0) {
      ClosePrintSocket();
      return 2;
    }
    PutStatus(kMsgStatusConnecting, host, host);
    if (connect(PrintSocket, reinterpret_cast<sockaddr*>(&printer), sizeof printer) == 0) return 0;
    ClosePrintSocket();
    char reply[kStatusReplySize];
    if (const char* text = GetStatus(host, reply)) PutStatus(kMsgStatusConnectingReply, host, host, text);
  }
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
// of bytes sent, or -1 when the printer connection failed. The first read
// takes 10 bytes and every further one many whole chunks at once, so the
// chunks (10 bytes, then 2,000 each) are those of one read per chunk while
// the file costs one read per kReadBlockSize bytes.
long SendDataFile(int fd, const char* host, const char* dataPath) {
  ProgressText progress(host, dataPath, OpenedFileSize(fd, dataPath));
  auto block = std::make_unique<char[]>(kReadBlockSize);
  long total = 0;
  for (size_t want = kFirstChunkSize;; want = kReadBlockSize) {
    ssize_t got = read(fd, block.get(), want);
    if (got <= 0) return total;
    size_t held = static_cast<size_t>(got);
    for (size_t at = 0; at < held;) {
      size_t length = std::min<size_t>(kChunkSize, held - at);
      if (SendBuffer(PrintSocket, block.get() + at, length) != 0) return -1;
      at += length;
      total += static_cast<long>(length);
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

// A device is only written when it is one: a character device or a FIFO.
// It is neither created nor truncated.
int OpenDevice(const char* device) {
  int fd = open(device, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
    close(fd);
    return -1;
  }
  return fd;
}

void Deliver(const PrintLink* record, const char* dataPath) {
  switch (record->ConnType) {
    case ConnKind::kNis:
    case ConnKind::kLocalNet:
      sendfile(record->szPrinter, dataPath);
      if (flFlush) ScaledSleep(kFlushedJobPauseSeconds);
      break;
    case ConnKind::kDirect:
      WriteFile(record->szPrinter, dataPath);
      break;
    case ConnKind::kServer:
      ScaledSleep(kPrintServicePauseSeconds);
      SysCmd(kCmdLp, kCmdQuiet, "-d %s %s", record->szPrinter, dataPath);
      break;
    case ConnKind::kUnknown:
      break;
  }
}

[[noreturn]] void RunSender(const PrintLink* record) {
  errno = 0;
  if (nice(kSenderNiceness) == -1 && errno != 0) {
    // Without the privilege the priority simply stays.
  }
  std::string statusPath = StatusFilePath(record->szPrinterDir);
  SetStatusFile(statusPath.c_str());
  PutStatus("%s", kMsgStatusPrinting);
  char dataPath[kDataPathSize];
  std::snprintf(dataPath, sizeof dataPath, "%s/%s", record->szPrinterDir, record->szDataFile);
  ClearReplies();
  Deliver(record, dataPath);
  PutStatus(kMsgStatusDone, RdBuf);
  SysCmd(kCmdRm, kCmdQuiet, "%s/%s %s/%s", record->szPrinterDir, record->szCtrlFile, record->szPrinterDir,
         record->szDataFile);
  ExitPrintFile(0);
}

}  // namespace

pid_t PrintFile(PrintLink* record) {
  pid_t pid = fork();
  record->Pid = pid > 0 ? pid : 0;
  if (pid < 0) return 0;
  if (pid == 0) RunSender(record);
  ScaledSleep(kForkPauseSeconds);
  return pid;
}

int sendfile(const char* host, const char* dataPath) {
  if (int failure = ConnectWhenIdle(host, dataPath); failure != 0) return failure;
  flConnected = 1;
  ClearReplies();
  PutStatus(kMsgStatusSending, host, dataPath);
  // A spool file: not followed, not waited on, a plain file with one link.
  int fd = fcntl(OpenSpoolFile(dataPath).get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    std::fprintf(stderr, kMsgCantOpenLine, dataPath);
    ClosePrintSocket();
    return 0;
  }
  long sent = SendDataFile(fd, host, dataPath);
  close(fd);
  if (sent < 0) {
    ClosePrintSocket();
    return 0;
  }
  FlushInput(PrintSocket, kReplyWindowSeconds);
  if (!flFlush && sent == 0 && SendBuffer(PrintSocket, kEmptyJobText, std::strlen(kEmptyJobText)) != 0)
    ExitPrintFile(1);
  ClosePrintSocket();
  return 0;
}

int SendBuffer(int sock, const char* buffer, size_t length) {
  while (length > 0) {
    ssize_t written = send(sock, buffer, length, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      PutStatus(kMsgStatusError, std::strerror(errno));
      if (sock == PrintSocket)
        ClosePrintSocket();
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

void FlushInput(int sock, int seconds) {
  // The window is counted from the latest byte: the printer may pause
  // between messages.
  long window = ScaledMillis(seconds) + 1;
  char byte;
  while (WaitReadable(sock, window) && read(sock, &byte, 1) == 1) KeepReplyByte(byte);
  RdBuf[RdBufI] = '\0';
}

void WriteFile(const char* device, const char* dataPath) {
  int out = OpenDevice(device);
  if (out < 0) {
    std::fprintf(stderr, kMsgStatusCantOpen, device);
    return;
  }
  int in = fcntl(OpenSpoolFile(dataPath).get(), F_DUPFD_CLOEXEC, 0);
  if (in < 0) {
    std::fprintf(stderr, kMsgCantOpenLine, dataPath);
    close(out);
    return;
  }
  long size = OpenedFileSize(in, dataPath);
  PutStatus(kMsgStatusPrintingTo, device);
  char chunk[kChunkSize];
  long copied = 0;
  ssize_t got;
  while ((got = read(in, chunk, sizeof chunk)) > 0 && WriteBuf(out, chunk, static_cast<size_t>(got)))
    copied += got;
  PutStatus(kMsgStatusPercentSent, device, dataPath, ProgressPercent(copied, size));
  close(in);
  close(out);
}

int WriteBuf(int fd, const char* buffer, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, buffer, length);
    if (written < 0) {
      std::perror("");
      return 0;
    }
    if (written == 0) return 1;
    buffer += written;
    length -= static_cast<size_t>(written);
  }
  return 1;
}

void ExitPrintFile(int status) {
  ClosePrintSocket();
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
  flFlush = 0;
  flStartFlush = 0;
}

}  // namespace vprint
