#include "daemon/status.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/seams.hpp"
#include "common/vprintbase.hpp"

namespace vprint {

namespace {

std::string pStatusFile;  // the status file PutStatus writes
int statusDirFd = -1;     // its directory, held open so each rewrite looks up one name
std::string statusName;   // its name inside that directory
long lastLength = -1;     // length PutStatus last wrote there; -1 when unknown

// Closes a descriptor when the query ends, whichever way it ends.
class SocketHolder {
 public:
  explicit SocketHolder(int fd) : fd_(fd) {}
  ~SocketHolder() {
    if (fd_ >= 0) close(fd_);
  }
  SocketHolder(const SocketHolder&) = delete;
  SocketHolder& operator=(const SocketHolder&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Writes the exchange's failure into the status file; always null, so a
// failing step can return it directly.
char* StatusFailure(const char* text) {
  PutStatus(kMsgStatusError, text);
  return nullptr;
}

bool WaitReadable(int fd, long millis) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, static_cast<int>(millis)) > 0;
}

void BlankCarriageReturns(char* text) {
  for (; *text; ++text)
    if (*text == '\r') *text = ' ';
}

// Writes text as the file's whole content with one open, one write and one
// close. The file is emptied on open only when it may hold a longer text:
// on common file systems emptying a file makes its close start writing the
// file's data to disk, about half a millisecond, which after every progress
// text would cost more than the data sent. A progress text is never shorter
// than the one before, so it is written over the old one in place.
int OverwriteFile(int dirFd, const char* path, const char* text, size_t length, bool mayBeLonger) {
  // Never waits: a FIFO planted as the status file has no reader to wait for.
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (mayBeLonger ? O_TRUNC : 0);
  int fd = openat(dirFd, path, flags, 0666);
  if (fd < 0) return 0;
  bool written = write(fd, text, length) == static_cast<ssize_t>(length);
  close(fd);
  return written ? 1 : 0;
}

}  // namespace

int GetAddress(sockaddr_in* address, const char* host, int family, int port) {
  std::memset(address, 0, sizeof *address);
  address->sin_family = static_cast<sa_family_t>(family);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found) {
    address->sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  } else if (std::strchr(host, '.')) {
    address->sin_addr.s_addr = inet_addr(host);
  } else {
    return 2;
  }
  address->sin_port = htons(static_cast<uint16_t>(port));
  return 0;
}

char* GetStatus(const char* host, char buffer[kStatusReplySize]) {
  std::memset(buffer, 0, kStatusReplySize);
  sockaddr_in printer;
  if (GetAddress(&printer, host, AF_INET, StatusPort()) != 0) return nullptr;

  SocketHolder sock(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) return StatusFailure(kSocketOpenError);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(sock.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) < 0)
    return StatusFailure(kSocketBindError);
  if (sendto(sock.get(), StatusCmdText, sizeof StatusCmdText, 0, reinterpret_cast<sockaddr*>(&printer),
             sizeof printer) != static_cast<ssize_t>(sizeof StatusCmdText))
    return StatusFailure(kSocketSendError);
  if (!WaitReadable(sock.get(), ScaledMillis(kStatusTimeoutSeconds)))
    return StatusFailure(kSocketTimeoutError);
  // One byte of the buffer stays zero, so the text is always terminated.
  if (recv(sock.get(), buffer, kStatusReplySize - 1, 0) < 0) return StatusFailure(kSocketReceiveError);

  char* text = buffer + kStatusTextOffset;
  BlankCarriageReturns(text);
  return text;
}

bool IsIdleStatus(const char* text) {
  constexpr std::string_view kSeparators = " \t\n";
  const char* label = std::strstr(text, "status:");
  if (!label) return false;
  std::string_view rest(label + std::strlen("status:"));
  size_t start = rest.find_first_not_of(kSeparators);
  if (start == std::string_view::npos) return false;
  rest.remove_prefix(start);
  return rest.substr(0, rest.find_first_of(kSeparators)) == "idle";
}

void SetStatusFile(const char* path) {
  pStatusFile = path ? path : "";
  lastLength = -1;
  if (statusDirFd >= 0) close(statusDirFd);
  size_t slash = pStatusFile.rfind('/');
  std::string dir = slash == std::string::npos ? "." : pStatusFile.substr(0, slash + 1);
  statusName = slash == std::string::npos ? pStatusFile : pStatusFile.substr(slash + 1);
  statusDirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

const char* GetStatusFile() {
  return pStatusFile.c_str();
}

void PutStatus(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return;
  PutStatusText(text, static_cast<size_t>(std::min<long>(length, static_cast<long>(sizeof text) - 1)));
}

void PutStatusText(const char* text, size_t length) {
  long kept = static_cast<long>(length);
  bool mayBeLonger = lastLength < 0 || kept < lastLength;
  bool written =
      statusDirFd >= 0 && OverwriteFile(statusDirFd, statusName.c_str(), text, length, mayBeLonger);
  lastLength = written ? kept : -1;
}

int WriteStatusText(const char* path, const char* text, size_t length) {
  return OverwriteFile(AT_FDCWD, path, text, length, true);
}

}  // namespace vprint
