// The front end's run: start-up, the three modes, the document loop and the
// end of the request. The command line and the environment come from the
// user or the print spooler; file names from them are only completed and
// opened, and every command that is run gets them as literal words.
#include "driver/frontend.hpp"

#include <cstdio>
#include <cstdlib>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/paths.hpp"
#include "common/vprintbase.hpp"
#include "driver/docsource.hpp"
#include "driver/exitstatus.hpp"
#include "driver/fullname.hpp"
#include "driver/jobwriter.hpp"
#include "driver/menupath.hpp"
#include "driver/multiprint.hpp"
#include "driver/options.hpp"
#include "driver/runstate.hpp"
#include "driver/submit.hpp"
#include "driver/usage.hpp"
#include "spool/printers.hpp"
#include "spool/request.hpp"

namespace vprint {

namespace {

// Every command the front end starts, the daemon included, runs as if the
// user were root.
char szUserRoot[] = "USER=root";

void StartUp(const char* argv0) {
  SetMyName(argv0 ? SaveStr("%s", StripPath(argv0)) : "vprvpxxtty");
  putenv(szUserRoot);
  InitSysCmdList();
  PoolStr toolPath(GetToolPath(argv0));
  SetToolPath(toolPath.get());
  PoolStr sourceDir(GetEnv("VPrintFileSourceDir"));
  SetSourceDir(sourceDir.get());
  SetPrinterQueue(nullptr);
  Request().pJobTitle.reset();
  InitJobParams(&JobWriter().job_params);
}

void TakeCommandLine(const CommandLine& line) {
  FrontEndState& state = FrontEnd();
  state.flInterfaceMode = line.flInterface;
  state.flFilterMode = line.flFilter;
  state.flDisplayMenu = line.flDisplayMenu ? 1 : 0;
  if (line.pSettingsFile) state.pSettingsFile.reset(SaveStr("%s", line.pSettingsFile.get()));
  if (line.pPrinterQueue) SetPrinterQueue(line.pPrinterQueue.get());
  RequestState& request = Request();
  request.pFiles.clear();
  for (int i = 0; i < line.FilesCnt; ++i) request.pFiles.emplace_back(SaveStr("%s", line.pFiles[i]));
}

void SetJobNameFromFirstDocument() {
  RequestState& request = Request();
  request.pJobName.reset(request.pFiles.empty() ? nullptr
                                                : SaveStr("%s", DocumentName(request.pFiles.front().get())));
}

// The BSD spooler runs the front end in the queue's spool directory, once
// per document, with that document on standard input; "./.config" names the
// queue and "./lock" the request. Every document of the request is read
// from standard input: the control file only says how many there are.
void SetUpFilterMode() {
  SetPrinterQueue(nullptr);
  GetConfig(kConfigReadDotConfig);
  GetFileInfo();
  RequestState& request = Request();
  request.pFiles.clear();
  for (int i = 0; i < request.LpdDocumentCnt; ++i)
    request.pFiles.emplace_back(SaveStr("%s", kStandardInputName));
  if (!ReadMultiPrint()) FrontEnd().PrintCnt = 1;
}

constexpr char kMsgBadCopies[] =
    "ERROR: the number of copies \"%s\" is not a whole number from 1 to %d; nothing was queued\n";

// A copy count of 0, below 0, not a number or beyond the limit would give
// the printer a count it cannot take: the request is refused before a job
// is named, with exit status 2 in every mode.
void CheckCopyCount() {
  const RequestState& request = Request();
  if (!request.flLpdCopyCnt || request.CopyCnt > 0) return;
  PoolStr copies(GetEnv("VPrintCopies"));
  std::fprintf(stderr, kMsgBadCopies, copies ? copies.get() : "", kMaxCopyCnt);
  std::fflush(stderr);
  std::exit(kExitFailure);
}

// The print service's interface script (or the print-service backend)
// runs the front end in the installation directory with the request in its
// environment. A request with a title is named after it.
void SetUpInterfaceMode() {
  GetInterfaceEnvArgs();
  CheckCopyCount();
  GetConfig(0);
  SetJobNameFromFirstDocument();
  RequestState& request = Request();
  if (TitleNamesJob(request.pJobTitle.get())) request.pJobName.reset(SaveStr("%s", request.pJobTitle.get()));
}

constexpr char kMsgEmptyPipe[] = "ERROR: standard input is an empty pipe; nothing was queued\n";

// Without documents, a pipe on standard input is the document, as with
// lpr. An empty one is refused in words of its own: the usage text would
// hide that the command before the pipe gave nothing.
void TakeStandardInputPipe() {
  if (!Request().pFiles.empty() || !StandardInputIsPipe()) return;
  if (!StandardInputHasData()) {
    std::fputs(kMsgEmptyPipe, stderr);
    ExitFailed();
  }
  Request().pFiles.emplace_back(SaveStr("%s", kStandardInputName));
}

void SetUpUserMode(int argc) {
  WatchUserModeExit();
  RequestState& request = Request();
  TakeStandardInputPipe();
  if (request.pFiles.empty() && argc < 2) Help();
  if (GetConfig(kConfigReturnIfMissing) != 0) HelpQueue();
  if (!Printer().pPrinterQueue) Help();
  PoolStr host(GetHostname());
  request.pHostName.reset(SaveStr("%s", host ? host.get() : ""));
  request.pPerson.reset(GetProcessUserName());
  if (request.pFiles.empty()) Help();
  SetJobNameFromFirstDocument();
}

// The document is opened once, here: the job shows it under its own name
// ("stdin" for standard input) and every later step reads the one
// descriptor (standard input saved whole, or a PDF converted to PostScript,
// so a PDF takes the same path as PostScript).
void WriteDocument(int index, const char* document) {
  JobWriterState& writer = JobWriter();
  writer.pInputFile = DocumentName(document);
  std::printf("%s\n", writer.pInputFile);
  std::fflush(stdout);
  const Document opened = OpenDocument(document);
  // Once a document of this run took the menu path, the later ones follow
  // it, even after the menus chose printer-ready data and cleared flUseGui.
  if (Printer().flUseGui || FrontEnd().flMenusUsed) {
    PrintDocumentWithMenus(index, opened);
  } else {
    WriteFile(opened);
  }
}

// In user mode the queued job's name goes to standard output in a form that
// vprm takes: "queue: queued job".
void ReportQueuedJob() {
  const FrontEndState& state = FrontEnd();
  if (state.flInterfaceMode || state.flFilterMode || state.flPrintToFile) return;
  std::printf("%s: queued %s\n", Printer().pPrinterQueue.get(), StripPath(state.pCFile.get()) + 1);
}

// Filter mode handles one document per run, the one PrintCnt names; a
// request dropped by an earlier run gets nothing more written.
void WriteFilterDocument() {
  const FrontEndState& state = FrontEnd();
  const RequestState& request = Request();
  const int index = state.PrintCnt - 1;
  if (!state.flCancel && index < request.FilesCnt()) WriteDocument(index, request.pFiles[index].get());
  ContinueFilterRequest();
}

void WriteAllDocuments() {
  const RequestState& request = Request();
  for (int i = 0; i < request.FilesCnt(); ++i) WriteDocument(i, request.pFiles[i].get());
}

}  // namespace

void RunFrontEnd(int argc, char** argv) {
  StartUp(argc > 0 ? argv[0] : nullptr);
  CommandLine line;
  switch (ParseCommandLine(argc, argv, line)) {
    case OptionResult::kUsageError:
      Help();
    case OptionResult::kSettingsMode:
      TakeCommandLine(line);  // -s and -n given before -gs apply to the settings menus
      RunSettingsMode(line.pSettingsPpd.get());
    case OptionResult::kDocuments:
      break;
  }
  TakeCommandLine(line);
  FrontEndState& state = FrontEnd();
  if (state.flFilterMode) {
    SetUpFilterMode();
  } else if (state.flInterfaceMode) {
    SetUpInterfaceMode();
  } else {
    SetUpUserMode(argc);
  }
  if (!state.pDFile || !state.pCFile) NameNewJob();
  OpenJobStream();
  JobWriter().pPerson = Request().pPerson.get();
  if (state.flFilterMode) {
    WriteFilterDocument();
  } else {
    WriteAllDocuments();
  }
  CloseJobStream();
  if (!state.flPrintToFile) GenCDFiles(state.pCFile.get());
  KeepJobFiles();
  MarkRunDone();
  ReportQueuedJob();
  std::fflush(stdout);
  std::fclose(stderr);
  std::exit(0);
}

}  // namespace vprint
