// A spool sandbox for the daemon's unit tests: a temporary VPRINT_SYSROOT
// with a small time scale, and helpers to lay out printer directories.
#pragma once

#include <cstdlib>
#include <string>

#include "common/cmdrun.hpp"
#include "common/seams.hpp"
#include "spool/spool.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint::test {

class SpoolSandbox {
 public:
  explicit SpoolSandbox(const char* timeScale = "0.01") {
    setenv("VPRINT_SYSROOT", dir_.path().c_str(), 1);
    setenv("VPRINT_TIME_SCALE", timeScale, 1);
    ReloadSeams();
    InitSysCmdList();
  }
  ~SpoolSandbox() {
    unsetenv("VPRINT_SYSROOT");
    unsetenv("VPRINT_TIME_SCALE");
    ReloadSeams();
  }
  // <root>/var/spool/Vantra/<product>/<printer>, created.
  std::string PrinterDir(const std::string& printer, const std::string& product = "vpxx") {
    std::string path = SpoolRoot() + "/" + product + "/" + printer;
    MakeDirs(path);
    return path;
  }
  const std::string& root() const { return dir_.path(); }

 private:
  TempDir dir_;
};

}  // namespace vprint::test
