// Socket set-up shared by the emulator's listeners: IPv4 only, bound to the
// one address given on the command line.
#pragma once

#include <string>

#include "common/uniquefd.hpp"

namespace vprint::emulator {

// A non-blocking socket of this type bound to address:port (port 0 picks a
// free one). TCP sockets get SO_REUSEADDR so a restarted emulator can bind
// again at once. An invalid holder and a reason on failure.
UniqueFd BindSocket(int type, const std::string& address, int port, std::string& error);
// The local port a bound socket got.
int BoundPort(int fd);

}  // namespace vprint::emulator
