// VPrintDStop: stops the print daemon. Everything but this entry point is in
// the admin library. The tool takes no arguments: any argument (such as a
// request for help) prints the usage line and stops nothing.
#include <cstdio>

#include "admin/stop.hpp"
#include "common/errors.hpp"

int main(int argc, char** argv) {
  constexpr int kExitUsage = 2;
  if (argc > 1) {
    std::fputs("usage: VPrintDStop   (no arguments: stops the print daemon and its senders)\n", stderr);
    return kExitUsage;
  }
  vprint::SetMyName(argv[0]);
  return vprint::StopDaemons();
}
