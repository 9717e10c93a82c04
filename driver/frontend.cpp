// The front end's run: start-up, the three modes, the document loop and the
// end of the request. The command line and the environment come from the
// user or the print spooler; file names from them are only completed and
// opened, and every command that is run gets them as literal words.
#include "driver/frontend.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/paths.hpp"
#include "common/vprintbase.hpp"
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
  InitJobParams(&job_params);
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
  request.pJobName.reset(request.pFiles.empty() ? nullptr : SaveStr("%s", request.pFiles.front().get()));
}

// The BSD spooler runs the front end in the queue's spool directory, once
// per document; "./.config" names the queue and "./lock" the request.
void SetUpFilterMode() {
  SetPrinterQueue(nullptr);
  GetConfig(kConfigReadDotConfig);
  GetFileInfo();
  if (!ReadMultiPrint()) FrontEnd().PrintCnt = 1;
}

// The print service's interface script runs the front end in the
// installation directory with the request in its environment.
void SetUpInterfaceMode() {
  GetInterfaceEnvArgs();
  GetConfig(0);
  SetJobNameFromFirstDocument();
}

void SetUpUserMode(int argc) {
  if (argc < 2) Help();
  if (GetConfig(kConfigReturnIfMissing) != 0) HelpQueue();
  if (!Printer().pPrinterQueue) Help();
  RequestState& request = Request();
  PoolStr host(GetHostname());
  request.pHostName.reset(SaveStr("%s", host ? host.get() : ""));
  request.pPerson.reset(GetProcessUserName());
  if (request.pFiles.empty()) Help();
  SetJobNameFromFirstDocument();
}

// A directory opens like a file but reads as nothing: it is refused like a
// file that cannot be read, before anything of it is written.
void RefuseDirectory(const char* document) {
  struct stat info {};
  if (document == nullptr || stat(document, &info) != 0 || !S_ISDIR(info.st_mode)) return;
  std::fprintf(stderr, kMsgCantOpenInput, document);
  std::exit(0);
}

void WriteDocument(int index, const char* document) {
  RefuseDirectory(document);
  pInputFile = document;
  std::printf("%s\n", document);
  std::fflush(stdout);
  // Once a document of this run took the menu path, the later ones follow
  // it, even after the menus chose printer-ready data and cleared flUseGui.
  if (Printer().flUseGui || FrontEnd().flMenusUsed) {
    PrintDocumentWithMenus(index, document);
  } else {
    WriteFile(document);
  }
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
  pPerson = Request().pPerson.get();
  if (state.flFilterMode) {
    WriteFilterDocument();
  } else {
    WriteAllDocuments();
  }
  CloseJobStream();
  if (!state.flPrintToFile) GenCDFiles(state.pCFile.get());
  KeepJobFiles();
  std::fflush(stdout);
  std::fclose(stderr);
  std::exit(0);
}

}  // namespace vprint
