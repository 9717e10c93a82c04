// The option walk of vprvpxxtty's command line. Arguments are untrusted
// text; option values are only stored, and file names only completed.
#include "driver/options.hpp"

#include "driver/fullname.hpp"

namespace vprint {

namespace {

// Takes one option. A usage error and settings mode are reported through
// the result so the walk can stop at once.
OptionResult TakeOption(const char* arg, CommandLine& line) {
  const char* value = arg + 2;
  switch (arg[1]) {
    case 'P':
    case 'd':
      if (*value == '\0') return OptionResult::kUsageError;
      line.pPrinterQueue.reset(SaveStr("%s", value));
      return OptionResult::kDocuments;
    case 's':
      if (*value == '\0') return OptionResult::kUsageError;
      line.pSettingsFile.reset(GenFullName(value));
      return OptionResult::kDocuments;
    case 'n':
      line.flDisplayMenu = false;
      return OptionResult::kDocuments;
    case 'i':
      line.flInterface = true;
      return OptionResult::kDocuments;
    case 'f':
      line.flFilter = true;
      return OptionResult::kDocuments;
    case 'g':
      if (arg[2] != 's') return OptionResult::kUsageError;
      line.pSettingsPpd.reset(SaveStr("%s", arg + 3));
      return OptionResult::kSettingsMode;
    default:
      return OptionResult::kUsageError;
  }
}

}  // namespace

OptionResult ParseCommandLine(int argc, char** argv, CommandLine& line) {
  line.pFiles = argv + 1;
  line.FilesCnt = argc > 1 ? argc - 1 : 0;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') {
      argv[i] = GenFullName(argv[i]);
      continue;
    }
    if (argv[i][1] == '\0') continue;  // "-": standard input as a document
    const OptionResult result = TakeOption(argv[i], line);
    if (result != OptionResult::kDocuments) return result;
    ++line.pFiles;
    --line.FilesCnt;
  }
  return OptionResult::kDocuments;
}

}  // namespace vprint
