// The emulator's event log, DIR/events.log: one line per event, each written
// with a single write() so a reader never sees half a line, and never held
// back in a buffer, so tests can wait for a line as soon as it happens.
#pragma once

#include <string>
#include <string_view>

#include "common/uniquefd.hpp"

namespace vprint::emulator {

class EventLog {
 public:
  // Creates or empties the log file; false when it cannot be opened.
  bool Open(const std::string& path);
  void Write(std::string_view line);

 private:
  UniqueFd fd_;
};

// A text made fit for one log line: line feeds become \n and carriage
// returns \r (as two characters each).
std::string OneLine(std::string_view text);

}  // namespace vprint::emulator
