// The menu path of a document and the filter-mode continuation. The state
// file kept between filter runs lies in the spooler's own directory (see
// multiprint.hpp). A request that ends early (a PPD file that cannot be
// read, a cancel in the menus) leaves nothing queued: the job stream file
// is removed here, and the job guard of submit.hpp removes the rest and
// tells the later runs of a filter-mode request that it was dropped.
#include "driver/menupath.hpp"

#include <cstdio>
#include <cstdlib>

#include "common/cmdrun.hpp"
#include "menu/menu.hpp"
#include "menu/menuscreen.hpp"
#include "spool/printers.hpp"
#include "spool/request.hpp"
#include "common/vprintbase.hpp"
#include "driver/banner.hpp"
#include "driver/features.hpp"
#include "driver/runstate.hpp"
#include "driver/jobwriter.hpp"
#include "driver/modelname.hpp"
#include "driver/multiprint.hpp"
#include "ppd/ppd.hpp"
#include "driver/submit.hpp"
#include "driver/textps.hpp"

namespace vprint {

namespace {

// Behind each document of a menu printer's request but the last, a comment
// line names it (PCL/Other data gets nothing added).
void WriteDocumentSeparator(const char* document) {
  if (!Printer().flUseGui || job_params.Type == DocumentType::PclOther) return;
  std::fprintf(pPrintOut, "\n%%%%File: %s\n", document);
}

// The last run of a request cancelled earlier: nothing is left of it.
[[noreturn]] void DropCancelledRequest() {
  RemoveJobStream();
  KeepJobFiles();
  std::exit(0);
}

// This run ends the request: its job stream file goes, and the job guard
// removes the rest (and, in filter mode, marks the request dropped).
[[noreturn]] void AbandonRequest() {
  RemoveJobStream();
  std::exit(0);
}

void LoadPrinterPpd() {
  const char* ppdFile = Printer().pPPDFile.get();
  const int result = LoadPpdFile(ppdFile != nullptr ? ppdFile : "");
  if (result == kPpdLoaded) return;
  if (result == kPpdFaulty) std::fprintf(stderr, kMsgPpdErrors, ppdFile);
  AbandonRequest();
}

// The first document of the request: the PPD file, the start banner and
// the menus, which fix the job's settings for all its documents.
void RunMenusForRequest(const char* document) {
  FrontEndState& state = FrontEnd();
  LoadPrinterPpd();
  SetModelName();
  InitJobParams(&job_params);
  LoadDocument(document);
  if (Printer().flBegBannerPage) GenBanner();
  RunMenu(&MainMenu, state.pSettingsFile.get(), state.flDisplayMenu);
  if (state.flCancel) AbandonRequest();
  RemoveSpoolDataFile();
}

// Without the menus on screen, each document's own type counts: a
// settings file cannot make PostScript into text.
void DetectAgain(const char* document) {
  LoadDocument(document);
  flHasPageSize = PpdTable != nullptr && FindPpdItem("PageSize") != nullptr;
  SetModelName();
}

}  // namespace

void PrintDocumentWithMenus(int index, const char* document) {
  FrontEndState& state = FrontEnd();
  const bool useGui = Printer().flUseGui != 0;
  if (useGui) state.flMenusUsed = true;
  if (useGui && index == 0) RunMenusForRequest(document);
  const bool silentMenus = !state.flDisplayMenu && Printer().flUseGui && !state.flCancel;
  if (silentMenus || (index > 0 && state.flMenusUsed)) DetectAgain(document);
  if (state.flMenusUsed && job_params.Type != DocumentType::PclOther) {
    PrintJob(document);
  } else {
    WriteFile(document);
  }
  if (Printer().flEndBannerPage && index + 1 == Request().FilesCnt()) GenBanner();
}

void RunSettingsMode(const char* ppdFile) {
  if (ppdFile == nullptr || *ppdFile == '\0') std::exit(0);
  flGenSettings = 1;
  Printer().pPPDFile.reset(SaveStr("%s", ppdFile));
  const int result = LoadPpdFile(ppdFile);
  if (result != kPpdLoaded) {
    std::fprintf(stderr, result == kPpdCannotOpen ? kMsgCantOpenPpd : kMsgPpdErrors, ppdFile);
    std::exit(0);
  }
  InitJobParams(&job_params);
  job_params.Type = DocumentType::Postscript;
  const FrontEndState& state = FrontEnd();
  RunMenu(&MainMenu, state.pSettingsFile.get(), state.flDisplayMenu);
  std::fflush(stdout);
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
