/*
 * Creates the emulator's IPv4 sockets. BindSocket checks the address text, makes a non-blocking
 * socket and binds it. BoundPort then reads back the port the kernel chose when 0 was asked for.
 */
#include "tools/emulator_socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace vprint::emulator {

UniqueFd BindSocket(int type, const std::string& address, int port, std::string& error) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(port));
  // inet_pton returns 1 only for a dotted IPv4 address, so a host name such as localhost is
  // rejected here.
  if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
    error = "not an IPv4 address: " + address;
    return UniqueFd();
  }
  UniqueFd sock(socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!sock.valid()) {
    error = std::string("socket: ") + strerror(errno);
    return sock;
  }
  if (type == SOCK_STREAM) {
    int on = 1;
    setsockopt(sock.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  if (bind(sock.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    error = "bind " + address + ":" + std::to_string(port) + ": " + strerror(errno);
    return UniqueFd();
  }
  return sock;
}

int BoundPort(int fd) {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
  return ntohs(local.sin_port);
}

}  // namespace vprint::emulator
