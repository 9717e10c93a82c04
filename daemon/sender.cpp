#include "daemon/sender.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
#include "daemon/daemon.hpp"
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

// The job being sent: its directory, control file name and identity; no
// name while a sender function is called alone (there is no job to watch).
struct SenderJob {
  std::string printerDir, ctrlName;
  JobIdentity identity;
} senderJob;
bool jobGone = false;                  // the job was found removed while it was being sent
std::chrono::steady_clock::time_point nextJobLook;  // when the job is looked at again

inline constexpr double kFlushedJobPauseSeconds = 5;
inline constexpr double kPrintServicePauseSeconds = 10;
inline constexpr int kSenderNiceness = -10;
// Bytes of the data file read and sent at once.
inline constexpr size_t kReadBlockSize = 64 * 1024;
// The progress text is rewritten at most this often a second.
inline constexpr int kProgressTextsPerSecond = 10;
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

inline constexpr long kJobLookMillis = 500;  // a removed job is noticed within about this

bool SenderJobGone() {
  if (senderJob.ctrlName.empty()) return false;
  jobGone = jobGone || !JobStillQueued(senderJob.printerDir, senderJob.ctrlName, senderJob.identity);
  return jobGone;
}

// SenderJobGone, looked at no more often than every kJobLookMillis: for the
// loops that move the job's bytes, where a look per block would cost more
// than the block.
bool JobGoneMeanwhile() {
  auto now = std::chrono::steady_clock::now();
  if (!jobGone && now < nextJobLook) return false;
  nextJobLook = now + std::chrono::milliseconds(kJobLookMillis);
  return SenderJobGone();
}

std::chrono::steady_clock::time_point nextProgressMark;  // when progress is shown again

// Shows that the delivery moves (the printer took or sent bytes, or
// answered): the status file's time stamp is renewed, at most a few times
// per stall limit. A daemon watching a sender that its own daemon left
// behind ends it only when that stamp stays old for the stall limit.
void NoteProgress() {
  auto now = std::chrono::steady_clock::now();
  if (now < nextProgressMark) return;
  nextProgressMark = now + std::chrono::milliseconds(std::min(1000L, ScaledMillis(kStallSeconds) / 4 + 1));
  TouchStatusFile();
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
    if (SenderJobGone()) return kSenderJobGone;
    const char* text = GetStatus(host, reply);
    if (text) NoteProgress();
    if (text && IsIdleStatus(text)) return kSenderDelivered;
    if (text) PutStatus(kMsgStatusNotIdle, host, dataPath, text);
    ScaledSleep(std::rand() % 3 + 2);
  }
}

// A send waits at most this long at once, so that the sender looks at its
// job between waits and notices its removal.
inline constexpr long kSendWaitMillis = 500;

// A send that moves nothing for kStallSeconds fails instead of waiting for
// ever on a printer that stopped reading; each wait is cut into steps (see
// SendBuffer).
void LimitSendStall(int sock) {
  long millis = std::max(1L, std::min(ScaledMillis(kStallSeconds), kSendWaitMillis));
  timeval limit{millis / 1000, static_cast<suseconds_t>(millis % 1000 * 1000)};
  setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Why a connection to the printer failed, in the words a user reads: the
// system's text begun in lower case, and a cut connection said as such
// ("Broken pipe" tells a user nothing).
std::string PlainConnectionError(int error) {
  if (error == EPIPE || error == ECONNRESET) return "the printer closed the connection";
  if (error == EHOSTUNREACH || error == ENETUNREACH) return "no route to the printer";
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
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
    PutStatus(kMsgPrinterDoesNotAnswer, PlainConnectionError(error).c_str());
  return kSenderRetry;
}

long OpenedFileSize(int fd, const char* path) {
  struct stat info;
  if (fstat(fd, &info) != 0) SysError("%s", path);
  return static_cast<long>(info.st_size);
}

// The progress text. It is written when its whole percentage changes, at
// most kProgressTextsPerSecond times a second; the first (0% after the
// first bytes) and the last (100%) are always written. Rewriting the status
// file is what bounds a fast sender, and readers see no more than this.
class ProgressText {
 public:
  ProgressText(const char* host, const char* dataPath, long size)
      : host_(host), dataPath_(dataPath), size_(size) {}
  void Put(long sent) {
    int percent = ProgressPercent(sent, size_);
    if (percent == percent_) return;
    auto now = Clock::now();
    if (percent_ >= 0 && percent < 100 && now < next_) return;
    next_ = now + std::chrono::milliseconds(1000 / kProgressTextsPerSecond);
    Format(percent);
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
  Clock::time_point next_;
  char text_[kStatusTextSize];
  size_t length_ = 0;
};

// Sends the data file, 10 bytes first (so the progress shows at once that
// the printer takes data) and then kReadBlockSize bytes per read and send,
// with the progress text; the number of bytes sent, or -1 when the printer
// connection failed or the job was removed (then written holds how many
// went out before).
long SendDataFile(int fd, const char* host, const char* dataPath, long& written) {
  ProgressText progress(host, dataPath, OpenedFileSize(fd, dataPath));
  auto block = std::make_unique<char[]>(kReadBlockSize);
  long total = 0;
  for (size_t want = kFirstChunkSize;; want = kReadBlockSize) {
    if (JobGoneMeanwhile()) return -1;
    // Read at its own offset: the descriptor may be shared with the daemon
    // and an earlier attempt, so each attempt starts at the first byte.
    ssize_t got = pread(fd, block.get(), want, static_cast<off_t>(total));
    if (got <= 0) return total;
    if (SendBuffer(PrintSocket.get(), block.get(), static_cast<size_t>(got)) != 0) return -1;
    total += static_cast<long>(got);
    written = total;
    progress.Put(total);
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
  NoteProgress();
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
    if (ConnectionFailed(sock) || JobGoneMeanwhile()) return false;
    int queued = 0;
    if (ioctl(sock, SIOCOUTQ, &queued) != 0 || queued == 0) return !ConnectionFailed(sock);
    if (left < 0 || queued < left) {  // a slow printer still takes bytes
      end = Clock::now() + stallLimit;
      NoteProgress();
    }
    left = queued;
    if (Clock::now() >= end) {
      Fail(kReasonStalled);
      return false;
    }
    pollfd entry{sock, static_cast<short>(replyEnded ? 0 : POLLIN), 0};
    if (poll(&entry, 1, kAckPollMillis) > 0 && ReadReplies(sock) == ReplyRead::kFailed) return false;
  }
}

// The job was removed while it was being sent: the connection is closed
// (what the printer sent is read first, so the close does not reset it
// needlessly) and nothing more is removed.
int LeaveRemovedJob() {
  if (PrintSocket.valid()) DrainReplies(PrintSocket.get());
  PrintSocket.Reset();
  return kSenderJobGone;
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
  if (!senderJob.ctrlName.empty() && !SenderJobGone())
    unlink((senderJob.printerDir + "/" + senderJob.ctrlName).c_str());
  return kSenderJobGone;
}

// The job's data: the descriptor the daemon's check opened (a descriptor of
// the caller's), or, for a sender function called alone, the file opened by
// name.
int TakeDataFile(const char* dataPath, int dataFd, UniqueFd& opened, int& fd) {
  fd = dataFd;
  if (dataFd >= 0) return kSenderDelivered;
  int outcome = OpenDataFile(dataPath, opened);
  fd = opened.get();
  return outcome;
}

int DeliverToQueue(const PrintLink* record, const char* dataPath) {
  ScaledSleep(kPrintServicePauseSeconds);
  if (SenderJobGone()) return kSenderJobGone;
  // An unresolved command would end the whole sender as if all went well.
  if (!GetComEntry(kCmdLp).szPath) return Fail(kReasonNoLp);
  signal(SIGPIPE, SIG_DFL);  // lp runs with the signals a command expects
  int status = SysCmd(kCmdLp, kCmdQuiet, "-d %s %s", record->szPrinter, dataPath);
  return status == 0 ? kSenderDelivered : Fail(kReasonLpFailed);
}

int DeliverToNetwork(const PrintLink* record, const char* dataPath) {
  int outcome = sendfile(record->szPrinter, dataPath, record->Job.dataFd);
  if (outcome == kSenderDelivered && flFlush) ScaledSleep(kFlushedJobPauseSeconds);
  return outcome;
}

int DeliverToDevice(const PrintLink* record, const char* dataPath) {
  return WriteFile(record->szPrinter, dataPath, record->Job.dataFd);
}

// How each kind of connection is delivered. The printer list's connection
// words name the kinds (spool/listwords.hpp); a kind without a row here is
// an invalid job.
struct Delivery {
  ConnKind kind;
  int (*deliver)(const PrintLink* record, const char* dataPath);
};
constexpr Delivery kDeliveries[] = {
    {ConnKind::kNis, DeliverToNetwork},
    {ConnKind::kLocalNet, DeliverToNetwork},
    {ConnKind::kDirect, DeliverToDevice},
    {ConnKind::kServer, DeliverToQueue},
};

int Deliver(const PrintLink* record, const char* dataPath) {
  for (const Delivery& delivery : kDeliveries)
    if (delivery.kind == record->ConnType) return delivery.deliver(record, dataPath);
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
  if (SenderJobGone()) return;
  unlink((senderJob.printerDir + "/" + senderJob.ctrlName).c_str());
  unlink((std::string(record->szPrinterDir) + "/" + record->szDataFile).c_str());
}

[[noreturn]] void RunSender(const PrintLink* record) {
  BecomeSender();
  std::string statusPath = StatusFilePath(record->szPrinterDir);
  SetStatusFile(statusPath.c_str());
  PutStatus("%s", kMsgStatusPrinting);
  SetSenderJob(record->szPrinterDir, record->szCtrlFile, record->Job);
  if (SenderJobGone()) ExitPrintFile(kSenderJobGone);
  std::string dataPath = std::string(record->szPrinterDir) + "/" + record->szDataFile;
  ClearReplies();
  int outcome = Deliver(record, dataPath.c_str());
  if (outcome != kSenderDelivered) ExitPrintFile(outcome);
  PutStatus(kMsgStatusDone, RdBuf);
  RemoveJobFiles(record);
  ExitPrintFile(kSenderDelivered);
}

// The sender runs as a fresh image of the daemon's own program, started
// without copying the daemon: a fork would copy the page tables of a daemon
// that holds a long queue, and every page the daemon writes while the sender
// lives would be copied again. The program path is the daemon's own file,
// so the sender keeps the daemon's name (the stop tool and a new daemon find
// senders by it). argv: kSenderArgv0, printer directory, control file, data
// file, printer, connection kind, control file device and inode; the data
// file's descriptor (locked for the job) is kSenderDataFd.
constexpr char kSenderArgv0[] = "VPrintD (sender)";
constexpr int kSenderArgc = 8;
constexpr int kSenderDataFd = 3;

// The daemon's program file; "" when this process is not the daemon
// program (the daemon's functions linked into another program fork).
const std::string& OwnProgram() {
  static const std::string program = [] {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string own = length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
    const size_t slash = own.rfind('/');
    return slash != std::string::npos && own.compare(slash + 1, std::string::npos, kDaemonName) == 0 ? own
                                                                                                    : std::string();
  }();
  return program;
}

// Starts the sender as a new program; 0 when it cannot be (the caller then
// forks one).
pid_t SpawnSender(const PrintLink* record) {
  const std::string& program = OwnProgram();
  if (program.empty() || record->Job.dataFd < 0) return 0;
  const std::string kind = std::to_string(static_cast<int>(record->ConnType));
  const std::string device = std::to_string(static_cast<unsigned long long>(record->Job.ctrlDevice));
  const std::string inode = std::to_string(static_cast<unsigned long long>(record->Job.ctrlInode));
  const char* argv[] = {kSenderArgv0,         record->szPrinterDir, record->szCtrlFile, record->szDataFile,
                        record->szPrinter,    kind.c_str(),         device.c_str(),     inode.c_str(),
                        nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return 0;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return 0;
  }
  // The data descriptor goes over at a fixed number (a dup2 to another
  // number leaves it open across the exec); the daemon's blocked and caught
  // signals do not.
  posix_spawn_file_actions_adddup2(&actions, record->Job.dataFd, kSenderDataFd);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  sigdelset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::fflush(nullptr);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return failed == 0 ? pid : 0;
}

unsigned long long Number(const char* text) {
  return std::strtoull(text, nullptr, 10);
}

}  // namespace

pid_t PrintFile(PrintLink* record) {
  pid_t pid = SpawnSender(record);
  if (pid == 0) {
    std::fflush(nullptr);  // nothing buffered is written twice
    pid = fork();
    if (pid == 0) RunSender(record);
  }
  record->Pid = pid > 0 ? pid : 0;
  return pid > 0 ? pid : 0;
}

bool IsSenderStart(int argc, char** argv) {
  return argc == kSenderArgc && std::strcmp(argv[0], kSenderArgv0) == 0;
}

void RunSenderProgram(char** argv) {
  SetMyName(kDaemonName);
  InitSysCmdList();
  PrintLink record{};
  record.szPrinterDir = argv[1];
  record.szCtrlFile = argv[2];
  record.szDataFile = argv[3];
  record.szPrinter = argv[4];
  record.ConnType = static_cast<ConnKind>(std::atoi(argv[5]));
  record.Job.ctrlDevice = static_cast<dev_t>(Number(argv[6]));
  record.Job.ctrlInode = static_cast<ino_t>(Number(argv[7]));
  struct stat data;
  record.Job.dataFd = fstat(kSenderDataFd, &data) == 0 && S_ISREG(data.st_mode) ? kSenderDataFd : -1;
  if (record.Job.dataFd >= 0) fcntl(kSenderDataFd, F_SETFD, FD_CLOEXEC);  // lp gets no descriptor of it
  RunSender(&record);
}

int sendfile(const char* host, const char* dataPath, int dataFd) {
  if (int failure = ConnectWhenIdle(host, dataPath); failure != kSenderDelivered) return failure;
  flConnected = 1;
  ClearReplies();
  PutStatus(kMsgStatusSending, host, dataPath);
  UniqueFd opened;
  int fd = -1;
  if (int failure = TakeDataFile(dataPath, dataFd, opened, fd); failure != kSenderDelivered) {
    PrintSocket.Reset();
    return failure;
  }
  long written = 0;
  long sent = SendDataFile(fd, host, dataPath, written);
  opened.Reset();
  if (jobGone) return LeaveRemovedJob();
  if (sent < 0) return written > 0 ? kSenderRetryReached : kSenderRetry;
  if (sent == 0) {
    // An empty job: the printer's replies first; unless it flushed the job,
    // it then gets a header, so it still sees a job.
    if (!FlushInput(PrintSocket.get(), kReplyWindowSeconds)) {
      if (jobGone) return LeaveRemovedJob();
      PrintSocket.Reset();
      return kSenderRetryReached;
    }
    if (!flFlush && SendBuffer(PrintSocket.get(), kEmptyJobText, std::strlen(kEmptyJobText)) != 0)
      return kSenderRetryReached;
  }
  int outcome = FinishJob(PrintSocket.get());
  if (jobGone) return LeaveRemovedJob();
  PrintSocket.Reset();
  return outcome;
}

int SendBuffer(int sock, const char* buffer, size_t length) {
  auto stallEnd = Clock::now() + std::chrono::milliseconds(ScaledMillis(kStallSeconds));
  while (length > 0) {
    ssize_t written = send(sock, buffer, length, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    bool waited = written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    if (waited && Clock::now() < stallEnd && !JobGoneMeanwhile()) continue;  // one step of the wait
    if (written < 0) {
      bool stalled = waited && !jobGone;
      int error = errno;
      PutStatus(kMsgStatusError, stalled ? kReasonStalled
                                         : (error == EPIPE ? PlainConnectionError(error) : std::strerror(error)).c_str());
      if (sock == PrintSocket.get())
        PrintSocket.Reset();
      else if (sock > 0)
        close(sock);
      return 1;
    }
    if (written == 0) return 0;
    buffer += written;
    length -= static_cast<size_t>(written);
    stallEnd = Clock::now() + std::chrono::milliseconds(ScaledMillis(kStallSeconds));
    NoteProgress();
  }
  return 0;
}

bool FlushInput(int sock, int seconds) {
  // The window is counted from the latest byte: the printer may pause
  // between messages. The whole wait is bounded all the same.
  long window = ScaledMillis(seconds) + 1;
  auto end = Clock::now() + std::chrono::milliseconds(ScaledMillis(kReplyLimitSeconds) + 1);
  RdBuf[RdBufI] = '\0';
  for (auto lastByte = Clock::now();;) {
    auto now = Clock::now();
    long left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
    long quiet = window - std::chrono::duration_cast<std::chrono::milliseconds>(now - lastByte).count();
    if (replyEnded || left <= 0 || quiet <= 0) return true;
    if (JobGoneMeanwhile()) return false;
    // Waits in steps, so a job removed meanwhile is noticed.
    if (!WaitReadable(sock, std::min({quiet, left, kJobLookMillis}))) continue;
    ReplyRead read = ReadReplies(sock);
    if (read == ReplyRead::kFailed) return false;
    if (read == ReplyRead::kBytes) lastByte = Clock::now();
  }
}

int WriteFile(const char* device, const char* dataPath, int dataFd) {
  UniqueFd out = OpenDevice(device);
  if (!out.valid()) {
    std::fprintf(stderr, kMsgStatusCantOpen, device);
    PutStatus(kMsgCantOpenLine, device);
    return kSenderRetry;
  }
  UniqueFd opened;
  int in = -1;
  if (int failure = TakeDataFile(dataPath, dataFd, opened, in); failure != kSenderDelivered) return failure;
  long size = OpenedFileSize(in, dataPath);
  PutStatus(kMsgStatusPrintingTo, device);
  char chunk[kChunkSize];
  long copied = 0;
  bool failed = false;
  int error = 0;
  for (ssize_t got; !failed && !JobGoneMeanwhile() && (got = pread(in, chunk, sizeof chunk, copied)) > 0;) {
    failed = !WriteBuf(out.get(), chunk, static_cast<size_t>(got));
    error = errno;
    if (!failed) copied += got;
    if (!failed) NoteProgress();
  }
  if (jobGone) return kSenderJobGone;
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

void SetSenderJob(const std::string& printerDir, const std::string& ctrlName, const JobIdentity& job) {
  senderJob = SenderJob{printerDir, ctrlName, job};
  jobGone = false;
  nextJobLook = {};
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
