// Feeds arbitrary bytes to the printer list reader that the daemon uses to
// check jobs, and checks a fixed job against whatever entries it found.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "spool/jobcheck.hpp"
#include "spool/printers.hpp"
#include "tests/fuzz/scratchfile.hpp"

using namespace vprint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const ScratchFile file("printerlist-fuzz");
  if (!file.Hold(bytes, size)) std::abort();
  std::vector<PrinterEntry> entries;
  if (!ReadPrinterEntries(file.path(), entries)) std::abort();
  for (const PrinterEntry& entry : entries)
    if (entry.queue.empty() || entry.printerName.find(',') != std::string::npos || entry.connType.empty())
      std::abort();  // a taken entry always has its four words, the printer cut at its first comma
  volatile bool allowed = ListAllows(entries, "/var/spool/Vantra/vpxx/lab1", "10.1.2.3", "NIS");
  (void)allowed;
  return 0;
}
