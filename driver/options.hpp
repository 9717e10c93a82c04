// vprvpxxtty's command line: options first, then the documents.
//
// Options are recognised by their first one or two characters and each one
// takes exactly one argument position. Every option moves the start of the
// document list one position on and shortens it by one, wherever the option
// stands, so "-Plaser report.txt -n" has "-n" as its only document.
#pragma once

#include "common/pool.hpp"

namespace vprint {

enum class OptionResult {
  kDocuments,     // options taken; the documents follow
  kUsageError,    // an unknown option, or an empty queue or settings name
  kSettingsMode,  // -gs<ppd> met: the options after it are not looked at
};

struct CommandLine {
  char** pFiles = nullptr;    // the documents: argv entries after the option count
  int FilesCnt = 0;           // how many
  PoolStr pPrinterQueue;      // -P / -d, null when not given
  PoolStr pSettingsFile;      // -s, completed like a file name, null when not given
  PoolStr pSettingsPpd;       // -gs: the PPD file name as given ("" when empty)
  bool flDisplayMenu = true;  // cleared by -n...
  bool flInterface = false;   // -i...
  bool flFilter = false;      // -f...
};

// Walks argv[1..argc-1]. Arguments that do not start with "-" are replaced
// in argv by their completed names (GenFullName, which ends the process on a
// name it cannot complete).
OptionResult ParseCommandLine(int argc, char** argv, CommandLine& line);

}  // namespace vprint
