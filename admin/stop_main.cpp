// VPrintDStop: stops the print daemon. Everything but this entry point is in
// the admin library.
#include "admin/stop.hpp"
#include "common/errors.hpp"

int main(int /*argc*/, char** argv) {
  vprint::SetMyName(argv[0]);
  return vprint::StopDaemons();
}
