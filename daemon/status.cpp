#include "daemon/status.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/seams.hpp"
#include "common/uniquefd.hpp"
#include "common/vprintbase.hpp"

namespace vprint {

namespace {

std::string pStatusFile;  // the status file PutStatus writes
UniqueFd statusFd;        // that file, opened once and held for the job
long lastLength = -1;     // length PutStatus last wrote there; -1 when unknown
std::string lastText;     // the text PutStatus last wrote there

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

bool statusIsStream = false;  // the status file is its user's FIFO: each text is appended to the stream

// Writes text as the whole content of an open file. The file is emptied
// first only when it may hold a longer text, so readers see the same texts
// (and the same empty moment) as with an open that truncates; a text that
// is not shorter than the one before (every progress text) is written over
// the old one in place, which also spares the file system the write-back
// that emptying a file starts.
bool OverwriteText(int fd, const char* text, size_t length, bool mayBeLonger) {
  if (statusIsStream) return write(fd, text, length) == static_cast<ssize_t>(length);
  if (mayBeLonger && ftruncate(fd, 0) != 0) return false;
  return pwrite(fd, text, length, 0) == static_cast<ssize_t>(length);
}

}  // namespace

int GetAddress(sockaddr_in* address, const char* host, int family, int port) {
  std::memset(address, 0, sizeof *address);
  address->sin_family = static_cast<sa_family_t>(family);
  // The resolver alone decides: a name it cannot resolve is unknown whether
  // or not it looks like a dotted address (a text that is none must never
  // become the broadcast address), and the broadcast and unspecified
  // addresses are never a printer.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (!host || getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return kAddressUnknown;
  in_addr resolved = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  if (resolved.s_addr == htonl(INADDR_BROADCAST) || resolved.s_addr == htonl(INADDR_ANY))
    return kAddressUnknown;
  address->sin_addr = resolved;
  address->sin_port = htons(static_cast<uint16_t>(port));
  return 0;
}

char* GetStatus(const char* host, char buffer[kStatusReplySize]) {
  std::memset(buffer, 0, kStatusReplySize);
  sockaddr_in printer;
  if (GetAddress(&printer, host, AF_INET, StatusPort()) != 0) return nullptr;

  UniqueFd sock(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) return StatusFailure(kSocketOpenError);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(sock.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) < 0)
    return StatusFailure(kSocketBindError);
  if (sendto(sock.get(), StatusCmdText, sizeof StatusCmdText, 0, reinterpret_cast<sockaddr*>(&printer),
             sizeof printer) != static_cast<ssize_t>(sizeof StatusCmdText))
    return StatusFailure(kSocketSendError);
  if (!WaitReadable(sock.get(), ScaledMillis(kStatusTimeoutSeconds))) {
    PutStatus(kMsgPrinterDoesNotAnswer, kNoStatusReply);  // a switched-off printer, said plainly
    return nullptr;
  }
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
  return rest.substr(0, rest.find_first_of(kSeparators)) == kStatusIdleWord;
}

void SetStatusFile(const char* path) {
  pStatusFile = path ? path : "";
  lastLength = -1;
  statusIsStream = false;
  statusFd = pStatusFile.empty() ? UniqueFd() : OpenOwnStatusFile(pStatusFile, &statusIsStream);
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
  // The same text again changes nothing a reader could see: the file (and
  // its time stamp, a watching daemon's sign of progress) stays as it is.
  std::string_view next(text, length);
  if (lastLength >= 0 && next == lastText) return;
  lastText.assign(next);
  long kept = static_cast<long>(length);
  bool mayBeLonger = lastLength < 0 || kept < lastLength;
  bool written = statusFd.valid() && OverwriteText(statusFd.get(), text, length, mayBeLonger);
  lastLength = written ? kept : -1;
}

int WriteStatusText(const char* path, const char* text, size_t length) {
  return path && WriteOwnStatusFile(path, text, length) ? 1 : 0;
}

void TouchStatusFile() {
  if (statusFd.valid()) futimens(statusFd.get(), nullptr);
}

}  // namespace vprint
