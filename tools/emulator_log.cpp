#include "tools/emulator_log.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace vprint::emulator {

bool EventLog::Open(const std::string& path) {
  fd_.Reset(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644));
  return fd_.valid();
}

void EventLog::Write(std::string_view line) {
  std::string text(line);
  text += '\n';
  // A log line is short; one write() puts it in the file whole.
  [[maybe_unused]] ssize_t written = write(fd_.get(), text.data(), text.size());
}

std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vprint::emulator
