// VPrintD: the print daemon. Everything but this entry point is in the
// daemon library.
#include "daemon/daemon.hpp"

int main(int argc, char** argv) {
  return vprint::RunDaemon(argc, argv);
}
