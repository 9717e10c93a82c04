// Feeds arbitrary bytes to the daemon's control file check as the control
// file of a job whose data file exists, in a spool directory of its own, and
// through the words reader that vpq and vprm use.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "spool/jobcheck.hpp"
#include "spool/printers.hpp"
#include "spool/spool.hpp"
#include "spool/visibletext.hpp"
#include "tests/fuzz/scratchfile.hpp"

using namespace vprint;

namespace {

std::string MakeSpoolDir() {
  static const ScratchDir scratch("controlfile-fuzz");
  const std::string& root = scratch.path();
  std::string dir = root + "/var/spool/Vantra/vpxx/lab1";
  setenv("VPRINT_SYSROOT", root.c_str(), 1);
  for (std::string part :
       {"/var", "/var/spool", "/var/spool/Vantra", "/var/spool/Vantra/vpxx", "/var/spool/Vantra/vpxx/lab1"})
    mkdir((root + part).c_str(), 0755);
  FILE* data = std::fopen((dir + "/D1.x").c_str(), "w");
  std::fputs("%!PS\n", data);
  std::fclose(data);
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const std::string dir = MakeSpoolDir();
  static const std::vector<PrinterEntry> entries = {
      {"lab1", "10.1.2.3", "lab1", "/opt/Vantra/vpxx/ppd/m.ppd", "NIS"},
      {"front", "/dev/lp0", "front", "/opt/Vantra/vpxx/ppd/m.ppd", "DIRECT"}};
  const std::string path = dir + "/C1.x";
  FILE* control = std::fopen(path.c_str(), "w");
  if (!control) std::abort();
  std::fwrite(bytes, 1, size, control);
  std::fclose(control);
  JobCheck check = CheckJob(dir, "C1.x", entries, true);
  if (check.verdict == JobVerdict::kReady &&
      (check.control.printer != "10.1.2.3" || check.control.dataFile != "D1.x"))
    std::abort();  // only the list's destination and the job's own data file are ever sent
  ControlRecord words;
  ReadControlWords(path, words);
  volatile size_t sink = VisibleText(words.owner).size() + VisibleText(check.reason, true).size();
  (void)sink;
  return 0;
}
