// The emulator's UDP status responder. It speaks the printer status exchange:
// a request is one datagram of exactly the 10 bytes 0x40 0x01 0x00 x8; the
// answer is one datagram of a 20-byte header followed by the status text.
// Anything else that arrives is logged and dropped; no datagram is trusted
// beyond its length and bytes.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

#include "common/uniquefd.hpp"
#include "tools/emulator_log.hpp"
#include "tools/emulator_options.hpp"

namespace vprint::emulator {

inline constexpr size_t kStatusRequestSize = 10;
inline constexpr size_t kStatusHeaderSize = 20;

bool IsStatusRequest(const unsigned char* data, size_t size);
// The answer datagram: a 20-byte header (0x40 0x81, then zeros) and the text.
std::string BuildStatusReply(std::string_view text);

class StatusResponder {
 public:
  StatusResponder(const EmulatorOptions& options, EventLog& log) : options_(options), log_(log) {}
  // Binds the UDP socket; false with a reason when it cannot.
  bool Open(std::string& error);
  int fd() const { return socket_.get(); }
  int port() const { return port_; }
  // Receives one datagram, logs it and answers it when it should be.
  void OnReadable();

 private:
  // The text that answers query number query, or null to leave it unanswered.
  const std::string* AnswerFor(int query);

  const EmulatorOptions& options_;
  EventLog& log_;
  UniqueFd socket_;
  int port_ = 0;
  int datagrams_ = 0;    // every datagram received, numbering the log lines
  int queries_ = 0;      // valid requests, counting towards --busy and --silent-first
  std::mt19937 random_;  // draws the faults of --random-faults
};

}  // namespace vprint::emulator
