// Command line of the printer emulator: what it listens on, where it keeps
// its files, and how it misbehaves. The texts given here are the test's own
// and are trusted as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vprint::emulator {

inline constexpr int kPortFromEnvironment = -1;
inline constexpr long kNoLimit = -1;

struct EmulatorOptions {
  std::string dir;                          // events.log, ready, ports and job-N go here
  std::string address = "127.0.0.1";        // IPv4 address both listeners bind
  int statusPort = kPortFromEnvironment;    // UDP; 0 picks a free port
  int dataPort = kPortFromEnvironment;      // TCP; 0 picks a free port
  std::string statusText = "status: idle";  // answer once not busy
  int busyCount = 0;                        // queries answered with busyText
  std::string busyText = "status: busy";
  bool silent = false;               // never answer a query
  int silentFirst = 0;               // leave the first N queries unanswered
  double refuseSeconds = 0;          // no TCP listener during this time
  int refuseCount = 0;               // reset the first N connections at once
  std::vector<std::string> replies;  // back-channel texts, in order
  long replyBytes = 0;               // generated printable reply text
  int quietMs = 300;                 // silence after which the replies go out
  bool replyClose = false;           // close right after the replies
  long closeAfter = kNoLimit;        // close once this many bytes arrived
  long stallAfter = kNoLimit;        // stop reading once this many bytes arrived
  int faultyConnections = -1;        // --close-after/--stall-after hit only the first N connections; -1 all
  long randomFaults = -1;            // seed: a fault drawn at random per connection and query; -1 none
  double faultRate = 0.3;            // share of connections and queries that get a random fault
  int readDelayMs = 0;               // pause between reads (slow printer)
  int chattyMs = 0;                  // a status line every this many ms while connected; 0 none
  int holdAfterEndMs = 0;            // after the client's half-close, silent this long before replying
  double lifetimeSeconds = 120;      // the emulator ends by itself after this
};

// Turns the escapes \r, \n and \\ into their characters; any other backslash
// stays as it is.
std::string DecodeEscapes(std::string_view text);

// Parses the arguments after the program name. On failure returns false and
// leaves a one-line reason in error.
bool ParseEmulatorArgs(const std::vector<std::string>& args, EmulatorOptions& options, std::string& error);

extern const char kEmulatorUsage[];

}  // namespace vprint::emulator
