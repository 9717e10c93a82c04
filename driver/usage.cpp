/*
 * Writes the usage text to stderr, filling the program name into the usage line and one option
 * line, then the print queues and the default queue, and ends the process with status 1. Help
 * reads the configuration before handing over to HelpQueue, which does the listing and the exit.
 */
#include "driver/usage.hpp"

#include <cstdio>
#include <cstdlib>

#include "spool/printers.hpp"
#include "common/vprintbase.hpp"

namespace vprint {

namespace {
constexpr char kProgramName[] = "vprvpxxtty";
}  // namespace

void Help() {
  std::FILE* const pError = stderr;
  std::fputs(kMsgHelpFormats, pError);
  std::fprintf(pError, kMsgHelpUsage, kProgramName);
  std::fputs(kMsgHelpOptions, pError);
  std::fputs(kMsgHelpOptionP, pError);
  std::fputs(kMsgHelpOptionD, pError);
  std::fputs(kMsgHelpOptionS, pError);
  std::fprintf(pError, kMsgHelpOptionSCreatedBy, kProgramName);
  std::fputs(kMsgHelpOptionN, pError);
  std::fputs(kMsgHelpOptionSN, pError);
  std::fputs(kMsgHelpOptionSNUsefull, pError);
  GetConfig(kConfigReturnIfMissing);
  HelpQueue();
}

void HelpQueue() {
  std::FILE* const pError = stderr;
  const PoolStr queues = GetQueueList();
  // A missing queue list prints as an empty list.
  std::fprintf(pError, kMsgQueueList, queues ? queues.get() : "");
  const char* defaultQueue = Printer().pDefaultPrinterQueue.get();
  // A missing default queue prints the undefined text.
  std::fprintf(pError, kMsgDefaultQueue, defaultQueue ? defaultQueue : kMsgUndefined);
  std::fflush(pError);
  std::exit(1);
}

}  // namespace vprint
