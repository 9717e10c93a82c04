// VPrintD: the print daemon. Everything but this entry point is in the
// daemon library. The daemon takes no arguments: any argument (such as a
// request for help) prints the usage line and starts nothing.
#include <cstdio>

#include "daemon/daemon.hpp"

int main(int argc, char** argv) {
  constexpr int kExitUsage = 2;
  if (argc > 1) {
    std::fputs("usage: VPrintD   (no arguments: starts the print daemon in the background)\n", stderr);
    return kExitUsage;
  }
  return vprint::RunDaemon(argc, argv);
}
