#include "ipp/suitejob.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace vprint {

namespace {

constexpr size_t kMaxMessage = 255;

// A small text file of the spool, read without following a link; "" when
// it is missing or not a regular file.
std::string ReadSpoolText(const std::string& path, size_t limit = 4096) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "";
  struct stat info {};
  std::string text;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    text.resize(limit);
    const ssize_t n = read(fd, text.data(), limit);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  close(fd);
  return text;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::string MessageText(const std::string& text) {
  std::string message;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    const char shown = u < 0x20 || u == 0x7f ? ' ' : c;
    if (shown == ' ' && (message.empty() || message.back() == ' ')) continue;
    message += shown;
  }
  while (!message.empty() && message.back() == ' ') message.pop_back();
  if (message.size() > kMaxMessage) {
    message.resize(kMaxMessage);
    while (!message.empty() && (static_cast<unsigned char>(message.back()) & 0xC0) == 0x80)
      message.pop_back();
    if (!message.empty() && static_cast<unsigned char>(message.back()) >= 0xC0) message.pop_back();
  }
  return message;
}

SuiteJobView LookAtSuiteJob(const std::string& spoolDir, const std::string& jobName, time_t queuedAt) {
  (void)queuedAt;
  const std::string status = ReadSpoolText(spoolDir + "/.status");
  if (Exists(spoolDir + "/C" + jobName)) {
    const std::string held = ReadSpoolText(spoolDir + "/.held.C" + jobName);
    if (!held.empty()) {
      const size_t tab = held.find('\t');
      return {SuiteJobState::Held, MessageText("held after failed attempts: " +
                                               (tab == std::string::npos ? held : held.substr(tab + 1)))};
    }
    if (status.rfind("printing", 0) == 0 && status.find("D" + jobName) != std::string::npos)
      return {SuiteJobState::Sending, MessageText(status)};
    if (status.rfind("ERROR", 0) == 0 && status.find("D" + jobName) != std::string::npos)
      return {SuiteJobState::Sending, MessageText(status)};
    return {SuiteJobState::Queued, "queued as " + jobName};
  }
  if (status.rfind("done", 0) == 0) return {SuiteJobState::Delivered, MessageText(status.substr(4))};
  return {SuiteJobState::Failed, "the job " + jobName + " left the queue without being delivered"};
}

}  // namespace vprint
