// The menu path of a document and the filter-mode continuation. The state
// file it keeps between runs lies in the spooler's own directory (see
// multiprint.hpp); documents are copied as they are.
#include "driver/menupath.hpp"

#include <cstdio>
#include <cstdlib>

#include "common/cmdrun.hpp"
#include "common/printers.hpp"
#include "common/request.hpp"
#include "driver/frontend.hpp"
#include "driver/jobwriter.hpp"
#include "driver/multiprint.hpp"
#include "driver/submit.hpp"

namespace vprint {

namespace {

constexpr char kMsgMenusNotAvailable[] =
    "%s: the printer feature menus are not available yet; the document is sent unchanged\n";
constexpr char kMsgSettingsNotAvailable[] =
    "the printer feature menus are not available yet; settings mode is not supported\n";

// Behind each document of a menu printer's request but the last, a comment
// line names it (PCL/Other data gets nothing added).
void WriteDocumentSeparator(const char* document) {
  if (!Printer().flUseGui || job_params.Type == DocumentType::PclOther) return;
  std::fprintf(pPrintOut, "\n%%%%File: %s\n", document);
}

[[noreturn]] void DropCancelledRequest() {
  if (pPrintOut != nullptr) std::fclose(pPrintOut);
  pPrintOut = nullptr;
  SysCmd(kCmdRm, kCmdQuiet, "%s", FrontEnd().pPrintFile.get());
  KeepJobFiles();
  std::exit(0);
}

}  // namespace

void PrintDocumentWithMenus(int /*index*/, const char* document) {
  FrontEnd().flMenusUsed = true;
  std::fprintf(stderr, kMsgMenusNotAvailable, document);
  LoadDocument(document);  // the type decides what separates it from the next document
  WriteFile(document);
}

void RunSettingsMode(const char* ppdFile) {
  if (ppdFile == nullptr || *ppdFile == '\0') std::exit(0);
  std::fputs(kMsgSettingsNotAvailable, stderr);
  std::exit(0);
}

void ContinueFilterRequest() {
  FrontEndState& state = FrontEnd();
  const RequestState& request = Request();
  if (request.FilesCnt() <= state.PrintCnt) {
    SysCmd(kCmdRm, kCmdQuiet, "%s", kMultiPrintPath);
    if (state.flCancel) DropCancelledRequest();
    return;
  }
  WriteDocumentSeparator(request.pFiles[state.PrintCnt - 1].get());
  CloseJobStream();
  GenMultiPrint();
  KeepJobFiles();
  std::exit(0);
}

}  // namespace vprint
