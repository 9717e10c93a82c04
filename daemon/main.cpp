// VPrintD: the print daemon. Everything but this entry point is in the
// daemon library. The daemon takes no arguments: any argument (such as a
// request for help) prints the usage line and starts nothing. The one other
// way in is the sender's start by the daemon (its own argv[0] and argument
// count), which sends one job with the rights of whoever started it.
#include <cstdio>

#include "daemon/daemon.hpp"
#include "daemon/sender.hpp"

int main(int argc, char** argv) {
  constexpr int kExitUsage = 2;
  // The daemon starts its senders as this program under a name of their own.
  if (vprint::IsSenderStart(argc, argv)) vprint::RunSenderProgram(argv);
  if (argc > 1) {
    std::fputs("usage: VPrintD   (no arguments: starts the print daemon in the background)\n", stderr);
    return kExitUsage;
  }
  return vprint::RunDaemon(argc, argv);
}
