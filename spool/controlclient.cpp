/*
 * Client side of the daemon's control socket. Each request opens a new connection, sends one line,
 * half-closes the socket and reads until the daemon closes it. ParseControlAnswer then turns the
 * text into a ControlAnswer. Every failure along the way, from a too-long socket path to a cut
 * answer, yields the default answer, kNoDaemon.
 */
#include "spool/controlclient.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/uniquefd.hpp"
#include "spool/spool.hpp"

namespace vprint {

namespace {

constexpr size_t kAnswerMax = 1 << 20;  // far more than any queue's job names

UniqueFd ConnectToDaemon(int timeoutMillis) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = ControlSocketPath();
  // sun_path must also hold the terminating NUL copied below, hence >=.
  if (path.size() >= sizeof address.sun_path) return UniqueFd();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return fd;
  // The send time-out also bounds a connect to a daemon whose backlog is full.
  timeval limit{timeoutMillis / 1000, (timeoutMillis % 1000) * 1000};
  setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return UniqueFd();
  return fd;
}

bool SendAll(int fd, std::string_view text) {
  while (!text.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the tool.
    ssize_t sent = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // Zero bytes sent counts as failure, so the loop cannot spin.
    if (sent <= 0) return false;
    text.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// Reads until the daemon closes the connection, a time-out or the limit.
std::string ReadAnswer(int fd, int timeoutMillis) {
  std::string text;
  char buffer[4096];
  // The time-out applies to each wait, not to the whole answer, and the limit is checked before
  // each read, so the text can pass kAnswerMax by less than one buffer.
  while (text.size() < kAnswerMax) {
    pollfd ready{fd, POLLIN, 0};
    int polled = poll(&ready, 1, timeoutMillis);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

std::string Request(std::string_view verb, std::string_view queue, std::string_view job = {}) {
  std::string line(verb);
  line.append(" ").append(queue);
  // Request("remove", "lp", "all") gives "remove lp all"; an empty job leaves only verb and queue.
  if (!job.empty()) line.append(" ").append(job);
  return line;
}

}  // namespace

std::string ControlSocketPath() {
  return SpoolRoot() + "/" + kControlSocketName;
}

ControlAnswer ParseControlAnswer(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;  // a cut last line does not count
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  ControlAnswer answer;
  // "ok\njob7\nend\n" gives kOk with lines {"job7"}; "error not your job\nend\n" gives kRefused
  // with that reason and no lines; anything else stays kNoDaemon.
  if (lines.size() < 2 || lines.back() != kControlEnd) return answer;
  const std::string& first = lines.front();
  const std::string errorWord = std::string(kControlError) + " ";
  if (first == kControlOk) {
    answer.result = ControlResult::kOk;
  } else if (first.compare(0, errorWord.size(), errorWord) == 0) {
    answer.result = ControlResult::kRefused;
    answer.reason = first.substr(errorWord.size());
  } else {
    return answer;
  }
  answer.lines.assign(lines.begin() + 1, lines.end() - 1);
  return answer;
}

ControlAnswer AskDaemon(std::string_view request, int timeoutMillis) {
  UniqueFd fd = ConnectToDaemon(timeoutMillis);
  if (!fd.valid() || !SendAll(fd.get(), std::string(request) + "\n")) return ControlAnswer();
  // Half-closing tells the daemon the request is complete while the read side stays open for the
  // answer.
  shutdown(fd.get(), SHUT_WR);
  return ParseControlAnswer(ReadAnswer(fd.get(), timeoutMillis));
}

ControlAnswer RemoveJobThroughDaemon(std::string_view queue, std::string_view job) {
  return AskDaemon(Request(kControlRemove, queue, job));
}

ControlAnswer ReleaseJobThroughDaemon(std::string_view queue, std::string_view job) {
  return AskDaemon(Request(kControlRelease, queue, job));
}

std::string JobBeingSent(std::string_view queue) {
  ControlAnswer answer = AskDaemon(Request(kControlSending, queue), 2000);
  if (answer.result != ControlResult::kOk || answer.lines.empty()) return "";
  return answer.lines.front();
}

}  // namespace vprint
