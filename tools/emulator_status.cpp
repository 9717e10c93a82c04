/*
 * Answers the printer status exchange over UDP. OnReadable takes one datagram and numbers it,
 * checks it with IsStatusRequest, and asks AnswerFor whether to reply and with what text. It then
 * sends BuildStatusReply's datagram back to the sender's address. Datagram numbers count
 * everything received, but query numbers count only valid requests, so junk datagrams do not move
 * --busy or --silent-first.
 */
#include "tools/emulator_status.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>

#include "tools/emulator_socket.hpp"

namespace vprint::emulator {

bool IsStatusRequest(const unsigned char* data, size_t size) {
  if (size != kStatusRequestSize || data[0] != 0x40 || data[1] != 0x01) return false;
  return std::all_of(data + 2, data + size, [](unsigned char b) { return b == 0; });
}

std::string BuildStatusReply(std::string_view text) {
  std::string reply(kStatusHeaderSize, '\0');
  reply[0] = 0x40;
  reply[1] = static_cast<char>(0x81);
  reply.append(text);
  return reply;
}

bool StatusResponder::Open(std::string& error) {
  socket_ = BindSocket(SOCK_DGRAM, options_.address, options_.statusPort, error);
  if (!socket_.valid()) return false;
  port_ = BoundPort(socket_.get());
  return true;
}

const std::string* StatusResponder::AnswerFor(int query) {
  if (options_.silent || query <= options_.silentFirst) return nullptr;
  if (options_.randomFaults >= 0) {
    // Half of the faulty answers are silence, half a busy printer.
    if (queries_ == 1) random_.seed(static_cast<unsigned>(options_.randomFaults));
    double draw = std::uniform_real_distribution<double>(0, 1)(random_);
    // With the default rate of 0.3, a draw below 0.15 leaves the query unanswered, a draw from
    // 0.15 up to 0.3 answers busy, and the rest fall through to the normal choice.
    if (draw < options_.faultRate / 2) return nullptr;
    if (draw < options_.faultRate) return &options_.busyText;
  }
  return query <= options_.busyCount ? &options_.busyText : &options_.statusText;
}

void StatusResponder::OnReadable() {
  std::array<unsigned char, 2048> buffer;
  sockaddr_in peer{};
  socklen_t peerSize = sizeof peer;
  ssize_t size = recvfrom(socket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                          reinterpret_cast<sockaddr*>(&peer), &peerSize);
  // A failed receive, such as EAGAIN after a spurious wakeup, is dropped without using up a
  // datagram number.
  if (size < 0) return;
  std::string number = std::to_string(++datagrams_);
  if (!IsStatusRequest(buffer.data(), static_cast<size_t>(size))) {
    log_.Write("ignore " + number);
    return;
  }
  log_.Write("query " + number);
  const std::string* text = AnswerFor(++queries_);
  if (text == nullptr) {
    log_.Write("ignore " + number);
    return;
  }
  std::string reply = BuildStatusReply(*text);
  sendto(socket_.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerSize);
  log_.Write("answer " + number + " " + OneLine(*text));
}

}  // namespace vprint::emulator
