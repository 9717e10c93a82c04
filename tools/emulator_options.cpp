/*
 * Turns the emulator's argument list into an EmulatorOptions. ParseEmulatorArgs walks the
 * arguments once and looks each name up first among the flags, which take no value, then among the
 * value options, whose setters parse the following argument straight into the options. When a
 * setter returns false, parsing stops and error holds the name and the rejected value. Counts must
 * be whole and non-negative, seconds and rates are non-negative decimals, and texts pass through
 * DecodeEscapes. Options that are not given keep the defaults the struct already holds, and only
 * --dir must appear.
 */
#include "tools/emulator_options.hpp"

#include <charconv>
#include <functional>
#include <map>

namespace vprint::emulator {

const char kEmulatorUsage[] =
    "usage: printer_emulator --dir DIR [--address ADDR] [--status-port P] [--data-port P]\n"
    "  [--status TEXT] [--busy N] [--busy-text TEXT] [--silent] [--silent-first N]\n"
    "  [--refuse-seconds S] [--refuse N] [--reply TEXT]... [--reply-bytes N] [--quiet-ms MS]\n"
    "  [--reply-close] [--close-after N] [--stall-after N] [--faulty-connections N]\n"
    "  [--random-faults SEED] [--fault-rate R] [--read-delay-ms MS] [--chatty-ms MS]\n"
    "  [--hold-after-end-ms MS] [--lifetime S]\n";

std::string DecodeEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      char next = text[i + 1];
      if (next == 'r' || next == 'n' || next == '\\') {
        out += next == 'r' ? '\r' : next == 'n' ? '\n' : '\\';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

namespace {

// Accepts only a text that is entirely a number of this type. ptr == end rejects trailing text
// such as "12ms", ec rejects an empty text or a value too big for Number, and value >= 0 rejects a
// leading minus.
template <class Number>
bool ParseNumber(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && value >= 0;
}

// stod throws when the text does not start with a number or is out of range, and the catch turns
// that into false. used must cover the whole text, so "1.5s" fails while "1e2" gives 100.
// --fault-rate is read with this too.
bool ParseSeconds(const std::string& text, double& value) {
  size_t used = 0;
  try {
    value = std::stod(text, &used);
  } catch (...) {
    return false;
  }
  return used == text.size() && value >= 0;
}

// 0 passes, and it means a free port is picked when binding.
bool ParsePort(const std::string& text, int& port) {
  return ParseNumber(text, port) && port <= 65535;
}

using ValueSetter = std::function<bool(EmulatorOptions&, const std::string&)>;
using FlagSetter = std::function<void(EmulatorOptions&)>;

// The table is a function-local static, so it is built on the first call and reused by every later
// lookup. Each setter gets the options and the raw next argument, and it returns false to reject
// that argument.
const std::map<std::string, ValueSetter>& ValueOptions() {
  static const std::map<std::string, ValueSetter> table = {
      {"--dir",
       [](auto& o, auto& v) {
         o.dir = v;
         // This rejects an empty --dir. The check after the loop covers --dir never being given.
         return !v.empty();
       }},
      {"--address",
       [](auto& o, auto& v) {
         o.address = v;
         return true;
       }},
      {"--status-port", [](auto& o, auto& v) { return ParsePort(v, o.statusPort); }},
      {"--data-port", [](auto& o, auto& v) { return ParsePort(v, o.dataPort); }},
      {"--status",
       [](auto& o, auto& v) {
         o.statusText = DecodeEscapes(v);
         return true;
       }},
      {"--busy", [](auto& o, auto& v) { return ParseNumber(v, o.busyCount); }},
      {"--busy-text",
       [](auto& o, auto& v) {
         o.busyText = DecodeEscapes(v);
         return true;
       }},
      {"--silent-first", [](auto& o, auto& v) { return ParseNumber(v, o.silentFirst); }},
      {"--refuse-seconds", [](auto& o, auto& v) { return ParseSeconds(v, o.refuseSeconds); }},
      {"--refuse", [](auto& o, auto& v) { return ParseNumber(v, o.refuseCount); }},
      {"--reply",
       [](auto& o, auto& v) {
         // --reply may be repeated, and each occurrence appends one text in command-line order.
         o.replies.push_back(DecodeEscapes(v));
         return true;
       }},
      {"--reply-bytes", [](auto& o, auto& v) { return ParseNumber(v, o.replyBytes); }},
      {"--quiet-ms", [](auto& o, auto& v) { return ParseNumber(v, o.quietMs); }},
      {"--close-after", [](auto& o, auto& v) { return ParseNumber(v, o.closeAfter); }},
      {"--stall-after", [](auto& o, auto& v) { return ParseNumber(v, o.stallAfter); }},
      {"--faulty-connections", [](auto& o, auto& v) { return ParseNumber(v, o.faultyConnections); }},
      {"--random-faults", [](auto& o, auto& v) { return ParseNumber(v, o.randomFaults); }},
      {"--fault-rate", [](auto& o, auto& v) { return ParseSeconds(v, o.faultRate); }},
      {"--read-delay-ms", [](auto& o, auto& v) { return ParseNumber(v, o.readDelayMs); }},
      {"--chatty-ms", [](auto& o, auto& v) { return ParseNumber(v, o.chattyMs); }},
      {"--hold-after-end-ms", [](auto& o, auto& v) { return ParseNumber(v, o.holdAfterEndMs); }},
      {"--lifetime", [](auto& o, auto& v) { return ParseSeconds(v, o.lifetimeSeconds); }},
  };
  return table;
}

const std::map<std::string, FlagSetter>& FlagOptions() {
  static const std::map<std::string, FlagSetter> table = {
      {"--silent", [](auto& o) { o.silent = true; }},
      {"--reply-close", [](auto& o) { o.replyClose = true; }},
  };
  return table;
}

}  // namespace

bool ParseEmulatorArgs(const std::vector<std::string>& args, EmulatorOptions& options, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // Flags are looked up first, so a flag never consumes the argument after it.
    if (auto flag = FlagOptions().find(name); flag != FlagOptions().end()) {
      flag->second(options);
      continue;
    }
    auto setter = ValueOptions().find(name);
    if (setter == ValueOptions().end()) {
      error = "unknown option " + name;
      return false;
    }
    if (i + 1 == args.size()) {
      error = name + " needs a value";
      return false;
    }
    // ++i consumes the value, so the loop resumes after it. The value is taken as it is even if it
    // looks like an option: --status --silent sets the status text to "--silent".
    if (!setter->second(options, args[++i])) {
      error = "bad value for " + name + ": " + args[i];
      return false;
    }
  }
  if (options.dir.empty()) {
    error = "--dir is required";
    return false;
  }
  return true;
}

}  // namespace vprint::emulator
