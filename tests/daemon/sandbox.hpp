// A spool sandbox for the daemon's unit tests: a temporary VPRINT_SYSROOT
// with a small time scale, and helpers to lay out printer directories.
#pragma once

#include <cstdlib>
#include <string>

#include "common/cmdrun.hpp"
#include "common/seams.hpp"
#include "spool/printers.hpp"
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
    // The daemon checks jobs against the printer list beside its program.
    MakeDirs(dir_.path() + "/site/app");
    WriteFile(dir_.path() + "/site/M6zzprinters", "");
    SetToolPath((dir_.path() + "/site/app").c_str());
  }
  ~SpoolSandbox() {
    SetToolPath(nullptr);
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
  // Adds a printer list entry: jobs of <product>/<printer> go to
  // destination over connection type connType.
  void AllowPrinter(const std::string& printer, const std::string& destination, const std::string& connType,
                    const std::string& product = "vpxx") {
    std::string list = ReadFile(dir_.path() + "/site/M6zzprinters");
    list += "q" + printer + " " + destination + "," + printer + " /opt/" + product + "/ppd/m.ppd " +
            connType + "\n";
    WriteFile(dir_.path() + "/site/M6zzprinters", list);
  }
  const std::string& root() const { return dir_.path(); }

 private:
  TempDir dir_;
};

}  // namespace vprint::test
