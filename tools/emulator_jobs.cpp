#include "tools/emulator_jobs.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/emulator_socket.hpp"

namespace vprint::emulator {

namespace {

// Reads per tick for one fast connection, so one busy client cannot starve
// the others.
constexpr int kFastReadsPerTick = 64;

std::string Event(const char* what, const JobConnection& job) {
  return std::string(what) + " " + std::to_string(job.number);
}

std::string Event(const char* what, const JobConnection& job, long bytes) {
  return Event(what, job) + " " + std::to_string(bytes);
}

}  // namespace

std::string GeneratedReply(long size) {
  std::string text(static_cast<size_t>(size), ' ');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// The faults a connection may draw with --random-faults.
enum class RandomFault { kReset, kHangUp, kStall, kFlush, kLongReply, kDrip, kGarbage, kHalfClose, kCount };
constexpr long kMidJobBytes = 40000;  // hang-ups and stalls come within these first bytes
constexpr long kLongReplyBytes = 3000;
constexpr char kFlushingReply[] = "%%[ Flushing: rest of job (to end-of-file) will be ignored ]%%\r\n";
constexpr long kGarbageReplyBytes = 600;
constexpr int kDripDelayMs = 2;  // a slow drip: 512 bytes every 2 ms
constexpr const char* kFaultNames[] = {"reset", "hangup",  "stall", "flush", "long-reply",
                                       "drip",  "garbage", "half-close"};

// Reply bytes of any value (NUL, control bytes, bytes above 127), as a
// printer with a broken back channel sends.
std::string GarbageReply(std::mt19937& random, long size) {
  std::string text(static_cast<size_t>(size), '\0');
  for (char& c : text) c = static_cast<char>(random() % 256);
  return text;
}

bool JobServer::ChooseFaults(JobConnection& job) {
  bool listed = options_.faultyConnections < 0 || accepted_ < options_.faultyConnections;
  if (listed) {
    job.closeAfter = options_.closeAfter;
    job.stallAfter = options_.stallAfter;
  }
  job.replies = options_.replies;
  job.replyBytes = options_.replyBytes;
  job.readDelayMs = options_.readDelayMs;
  if (options_.randomFaults < 0) return true;
  if (std::uniform_real_distribution<double>(0, 1)(random_) >= options_.faultRate) return true;
  auto fault = static_cast<RandomFault>(random_() % static_cast<unsigned>(RandomFault::kCount));
  job.fault = kFaultNames[static_cast<int>(fault)];
  switch (fault) {
    case RandomFault::kReset:
      return false;
    case RandomFault::kHangUp:
      job.closeAfter = static_cast<long>(random_() % kMidJobBytes);
      break;
    case RandomFault::kStall:
      job.stallAfter = static_cast<long>(random_() % kMidJobBytes);
      break;
    case RandomFault::kFlush:
      job.replies.push_back(kFlushingReply);
      break;
    case RandomFault::kLongReply:
      job.replyBytes = kLongReplyBytes;
      break;
    case RandomFault::kDrip:
      job.readDelayMs = kDripDelayMs;
      break;
    case RandomFault::kGarbage:
      job.replies.push_back(GarbageReply(random_, kGarbageReplyBytes));
      break;
    case RandomFault::kHalfClose:
      job.halfClose = true;  // and so it has no replies to send
      job.replies.clear();
      job.replyBytes = 0;
      break;
    case RandomFault::kCount:
      break;
  }
  return true;
}

bool JobServer::Open(std::string& error) {
  random_.seed(static_cast<unsigned>(std::max(0L, options_.randomFaults)) + 7919);
  listener_ = BindSocket(SOCK_STREAM, options_.address, options_.dataPort, error);
  if (!listener_.valid()) return false;
  if (options_.readDelayMs > 0) {
    // Accepted sockets inherit the small buffer, so a slow printer really
    // holds the sender back instead of buffering the whole job.
    int size = kSlowReceiveBuffer;
    setsockopt(listener_.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  port_ = BoundPort(listener_.get());
  return true;
}

bool JobServer::Listen(std::string& error) {
  if (listen(listener_.get(), 16) != 0) {
    error = std::string("listen: ") + strerror(errno);
    return false;
  }
  listening_ = true;
  return true;
}

void JobServer::AddPollFds(std::vector<pollfd>& fds, TimePoint now) const {
  if (listening_) fds.push_back({listener_.get(), POLLIN, 0});
  for (const auto& job : jobs_) {
    short events = 0;
    if (job->stalled())
      events |= POLLRDHUP;  // reads nothing more, but notices the client's end
    else if (job->clientEnded)
      ;  // nothing more to read: only the replies go out
    else if (job->readDelayMs == 0 || now >= job->nextRead)
      events |= POLLIN;
    if (!job->outgoing.empty()) events |= POLLOUT;
    fds.push_back({job->socket.get(), events, 0});
  }
}

void JobServer::OnPoll(const std::vector<pollfd>& fds, size_t first, TimePoint now) {
  size_t index = first;
  bool acceptReady = listening_ && (fds[index++].revents & POLLIN);
  for (auto& job : jobs_) Step(*job, fds[index++], now);
  std::erase_if(jobs_, [](const auto& job) { return job->done; });
  if (acceptReady) AcceptAll(now);
}

void JobServer::CloseAll() {
  for (auto& job : jobs_) Finish(*job);
  jobs_.clear();
}

void JobServer::AcceptAll(TimePoint now) {
  for (;;) {
    int fd = accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    auto job = std::make_unique<JobConnection>();
    if (refused_ < options_.refuseCount || !ChooseFaults(*job)) {
      // Linger 0 makes close() reset the connection instead of ending it.
      ++refused_;
      linger reset{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      close(fd);
      log_.Write("refuse");
      continue;
    }
    job->number = ++accepted_;
    if (job->fault) log_.Write(Event("fault", *job) + " " + job->fault);
    job->socket.Reset(fd);
    if (job->readDelayMs > 0 && options_.readDelayMs == 0) {
      int size = kSlowReceiveBuffer;  // a drip drawn at random: a small buffer too
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    // A printer that shuts its sending side at once: it sends nothing on
    // this connection and still takes the whole job.
    if (job->halfClose) shutdown(fd, SHUT_WR);
    std::string path = options_.dir + "/job-" + std::to_string(job->number);
    job->file.Reset(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    job->lastData = job->nextRead = job->nextChat = now;
    log_.Write(Event("connect", *job));
    jobs_.push_back(std::move(job));
  }
}

namespace {

// True when the client reset the connection. A printer's network stack
// drops what it had taken but the printer had not read yet when the
// connection is reset, so the emulator reads nothing more then either.
bool WasReset(const JobConnection& job, const pollfd& polled) {
  if (!(polled.revents & POLLERR)) return false;
  int error = 0;
  socklen_t length = sizeof error;
  return getsockopt(job.socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == ECONNRESET;
}

}  // namespace

void JobServer::Step(JobConnection& job, const pollfd& polled, TimePoint now) {
  if (ReachedCloseLimit(job)) return Finish(job);
  if (WasReset(job, polled)) {
    log_.Write(Event("reset", job));
    return Finish(job);
  }
  if (job.stalled() && (polled.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
    // The client gave up; the bytes the printer's connection took meanwhile
    // are still read (a stalled printer comes back to them).
    job.stallAfter = kNoLimit;
    ReadAvailable(job, now);
    return Finish(job);
  }
  if (polled.events & POLLIN) {
    if (polled.revents & (POLLIN | POLLHUP | POLLERR)) {
      ReadAvailable(job, now);
    } else {
      job.drained = true;
    }
  }
  if (!job.done && (polled.revents & POLLOUT)) SendOutgoing(job);
  if (!job.done) Chat(job, now);
  if (!job.done && job.clientEnded && job.answerAt != TimePoint{} && now >= job.answerAt) AnswerClientEnd(job);
  if (!job.done && !job.clientEnded) CheckQuiet(job, now);
}

void JobServer::Chat(JobConnection& job, TimePoint now) {
  if (options_.chattyMs <= 0 || job.halfClose || job.clientEnded || now < job.nextChat) return;
  job.nextChat = now + std::chrono::milliseconds(options_.chattyMs);
  job.outgoing.push_back(kChattyLine);
  SendOutgoing(job);
}

// A client that half-closes has sent its whole job: the printer sends the
// replies it still owes and then closes, as a printer that has finished the
// job does (after --hold-after-end-ms of silence).
void JobServer::OnClientEnd(JobConnection& job, TimePoint now) {
  job.clientEnded = true;
  if (job.received != job.logged) LogReceived(job);  // the job's total comes first
  log_.Write(Event("client-end", job));
  job.answerAt = now + std::chrono::milliseconds(options_.holdAfterEndMs);
  if (options_.holdAfterEndMs <= 0) AnswerClientEnd(job);
}

void JobServer::AnswerClientEnd(JobConnection& job) {
  job.answerAt = {};
  if (!job.repliesQueued && HasReplyPhase(job)) return QueueReplies(job);
  if (job.outgoing.empty()) Finish(job);
}

bool JobServer::ReachedCloseLimit(const JobConnection& job) const {
  return job.closeAfter != kNoLimit && job.received >= job.closeAfter;
}

void JobServer::ReadAvailable(JobConnection& job, TimePoint now) {
  bool slow = job.readDelayMs > 0;
  size_t readSize = slow ? kSlowReadSize : readBuffer_.size();
  for (int reads = 0; reads < (slow ? 1 : kFastReadsPerTick); ++reads) {
    size_t want = readSize;
    if (job.closeAfter != kNoLimit) want = std::min<size_t>(want, job.closeAfter - job.received);
    if (job.stallAfter != kNoLimit) want = std::min<size_t>(want, job.stallAfter - job.received);
    if (want == 0) break;
    ssize_t got = recv(job.socket.get(), readBuffer_.data(), want, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      job.drained = true;
      break;
    }
    if (got == 0) return OnClientEnd(job, now);
    if (got < 0) return Finish(job);  // the client reset the connection
    [[maybe_unused]] ssize_t stored = write(job.file.get(), readBuffer_.data(), static_cast<size_t>(got));
    job.received += got;
    job.lastData = now;
    job.drained = false;
    if (ReachedCloseLimit(job)) return Finish(job);
  }
  if (slow) job.nextRead = now + std::chrono::milliseconds(job.readDelayMs);
}

bool JobServer::HasReplyPhase(const JobConnection& job) const {
  return !job.replies.empty() || job.replyBytes > 0 || options_.replyClose;
}

void JobServer::CheckQuiet(JobConnection& job, TimePoint now) {
  if (!job.drained) return;
  auto silence = now - job.lastData;
  if (job.received > 0 && job.received != job.logged && silence >= kReceivedPause) LogReceived(job);
  if (!job.repliesQueued && HasReplyPhase(job) && silence >= std::chrono::milliseconds(options_.quietMs)) {
    QueueReplies(job);
  }
}

void JobServer::QueueReplies(JobConnection& job) {
  if (job.received > 0 && job.received != job.logged) LogReceived(job);
  job.repliesQueued = true;
  for (const auto& text : job.replies) job.outgoing.push_back(text);
  if (job.replyBytes > 0) job.outgoing.push_back(GeneratedReply(job.replyBytes));
  SendOutgoing(job);
}

void JobServer::SendOutgoing(JobConnection& job) {
  while (!job.outgoing.empty()) {
    const std::string& piece = job.outgoing.front();
    ssize_t sent = 0;
    if (job.outOffset < piece.size()) {
      sent = send(job.socket.get(), piece.data() + job.outOffset, piece.size() - job.outOffset, MSG_NOSIGNAL);
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (sent < 0) return Finish(job);
    job.outOffset += static_cast<size_t>(sent);
    if (job.outOffset < piece.size()) continue;
    log_.Write(Event("reply", job, static_cast<long>(piece.size())));
    job.outgoing.pop_front();
    job.outOffset = 0;
  }
  if (options_.replyClose || job.clientEnded) Finish(job);
}

void JobServer::LogReceived(JobConnection& job) {
  job.logged = job.received;
  log_.Write(Event("received", job, job.received));
}

void JobServer::Finish(JobConnection& job) {
  if (job.done) return;
  if (job.received != job.logged) LogReceived(job);
  job.file.Reset();
  job.socket.Reset();
  job.done = true;
  log_.Write(Event("close", job, job.received));
}

}  // namespace vprint::emulator
