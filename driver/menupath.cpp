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
#include "common/vprintbase.hpp"
#include "driver/banner.hpp"
#include "driver/docsource.hpp"
#include "driver/features.hpp"
#include "driver/jobwriter.hpp"
#include "driver/modelname.hpp"
#include "driver/multiprint.hpp"
#include "driver/psquote.hpp"
#include "driver/runstate.hpp"
#include "driver/submit.hpp"
#include "driver/textps.hpp"
#include "menu/menu.hpp"
#include "menu/menuscreen.hpp"
#include "ppd/ppd.hpp"
#include "spool/printers.hpp"
#include "spool/request.hpp"

namespace vprint {

namespace {

// Behind each document of a menu printer's request but the last, a comment
// line names it (PCL/Other data gets nothing added).
void WriteDocumentSeparator(const char* document) {
  JobWriterState& writer = JobWriter();
  if (!Printer().flUseGui || writer.job_params.Type == DocumentType::PclOther) return;
  std::fprintf(writer.pPrintOut, "\n%%%%File: %s\n", PsCommentText(DocumentName(document)).c_str());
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

// A PPD's load warnings (hundreds, in some makers' files) would scroll the
// menus away on every print: the front end counts them, vpoptions lists them.
constexpr char kMsgPpdWarningCount[] = "WARNING: %s: %zu warning(s); \"vpoptions %s\" lists them\n";

int LoadPpdCountingWarnings(const char* ppdFile) {
  SetPpdWarningsQuiet(true);
  const int result = LoadPpdFile(ppdFile);
  SetPpdWarningsQuiet(false);
  const size_t warnings = PpdWarnings().size();
  if (result != kPpdCannotOpen && warnings > 0)
    std::fprintf(stderr, kMsgPpdWarningCount, ppdFile, warnings, ppdFile);
  return result;
}

void LoadPrinterPpd() {
  const char* ppdFile = Printer().pPPDFile.get();
  const int result = LoadPpdCountingWarnings(ppdFile != nullptr ? ppdFile : "");
  if (result == kPpdLoaded) return;
  if (result == kPpdFaulty) std::fprintf(stderr, kMsgPpdErrors, ppdFile);
  AbandonRequest();
}

// A job-control header must open the job: with one, the start banner waits
// until the header is written after the menus.
bool flBannerDeferred = false;

// The header goes before the first document's PostScript. A filter-mode
// request of several documents is written by several runs, of which only
// the first reads the PPD, so no run could close the header: such a request
// gets none (its job-control options are not sent).
bool JclFramingApplies() {
  return !FrontEnd().flFilterMode || Request().FilesCnt() <= 1;
}

void OpenJobControl() {
  if (JclFramingApplies()) GenJclHeader();
  if (flBannerDeferred) {
    flBannerDeferred = false;
    GenBanner();
  }
}

// The first document of the request: the PPD file, the start banner and
// the menus, which fix the job's settings for all its documents.
void RunMenusForRequest(const Document& document) {
  FrontEndState& state = FrontEnd();
  LoadPrinterPpd();
  SetModelName();
  InitJobParams(&JobWriter().job_params);
  LoadDocument(document);
  flBannerDeferred = Printer().flBegBannerPage && PpdHasJclHeader() && JclFramingApplies();
  if (Printer().flBegBannerPage && !flBannerDeferred) GenBanner();
  RunMenu(&MainMenu, state.pSettingsFile.get(), state.flDisplayMenu);
  if (state.flCancel) AbandonRequest();
  RemoveSpoolDataFile();
}

// Without the menus on screen, each document's own type counts: a
// settings file cannot make PostScript into text.
void DetectAgain(const Document& document) {
  LoadDocument(document);
  FeatureMenus().flHasPageSize = PpdTable != nullptr && FindPpdItem("PageSize") != nullptr;
  SetModelName();
}

}  // namespace

void PrintDocumentWithMenus(int index, const Document& document) {
  FrontEndState& state = FrontEnd();
  const bool useGui = Printer().flUseGui != 0;
  if (useGui) state.flMenusUsed = true;
  if (useGui && index == 0) RunMenusForRequest(document);
  const bool silentMenus = !state.flDisplayMenu && Printer().flUseGui && !state.flCancel;
  if (silentMenus || (index > 0 && state.flMenusUsed)) DetectAgain(document);
  if (state.flMenusUsed && JobWriter().job_params.Type != DocumentType::PclOther) {
    if (index == 0) OpenJobControl();
    PrintJob(document);
  } else {
    WriteFile(document);
  }
  const bool last = index + 1 == Request().FilesCnt();
  if (Printer().flEndBannerPage && last) GenBanner();
  if (last) GenJclEnd();
}

void RunSettingsMode(const char* ppdFile) {
  JobWriterState& writer = JobWriter();
  if (ppdFile == nullptr || *ppdFile == '\0') std::exit(0);
  FeatureMenus().flGenSettings = 1;
  Printer().pPPDFile.reset(SaveStr("%s", ppdFile));
  const int result = LoadPpdCountingWarnings(ppdFile);
  if (result != kPpdLoaded) {
    std::fprintf(stderr, result == kPpdCannotOpen ? kMsgCantOpenPpd : kMsgPpdErrors, ppdFile);
    std::exit(0);
  }
  InitJobParams(&writer.job_params);
  writer.job_params.Type = DocumentType::Postscript;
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
