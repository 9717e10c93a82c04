/*
 * Drives the whole installer run. StartUp sets the help file, log path, tool path and program
 * name. The remove argument runs the removal and ends the run; otherwise the arguments choose the
 * work directory, its free space is checked, the installation files are read from a site or from
 * diskettes, and the main menu runs its actions until it is left. The work directory and work area
 * paths live in the installer state and change together in SetWorkDir; unless "manual" was given,
 * the work area and the copies are deleted at the end.
 */
#include "setup/installer.hpp"

#include <cstdio>
#include <cstdlib>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/filecmds.hpp"
#include "common/files.hpp"
#include "common/logfile.hpp"
#include "common/paths.hpp"
#include "common/pool.hpp"
#include "common/seams.hpp"
#include "common/vprintbase.hpp"
#include "menu/help.hpp"
#include "menu/menu.hpp"
#include "menu/menuscreen.hpp"
#include "setup/diskcreate.hpp"
#include "setup/installaction.hpp"
#include "setup/installstate.hpp"
#include "setup/platform.hpp"
#include "setup/removal.hpp"
#include "setup/setuptexts.hpp"
#include "setup/sitecreate.hpp"
#include "setup/source.hpp"

namespace vprint {

namespace {

// The four actions come first, then the exit item, which has no action, and an item of empty text.
TextMenuItem MainMenuItems[] = {
    {.pText = kMenuInstall, .ItemKind = MenuItemKind::Action, .ActionFn = InstallAction},
    {.pText = kMenuCreateSite, .ItemKind = MenuItemKind::Action, .ActionFn = CreateSiteAction},
    {.pText = kMenuCreateDiskettes, .ItemKind = MenuItemKind::Action, .ActionFn = CreateDiskettesAction},
    {.pText = kMenuRemove, .ItemKind = MenuItemKind::Action, .ActionFn = RemoveAction},
    {.pText = kMenuExit, .ItemKind = MenuItemKind::Exit},
    {.pText = "", .ItemKind = MenuItemKind::Text},
    {},
};

TextMenu SetupMenu = {
    .pTitle = kMenuTitle,
    .TitleStyle = MenuTitleStyle::Centred,
    .pItems = MainMenuItems,
    .Flags = kMenuEmptyLineStays | kMenuHelp | kMenuWaitAfterAction,
};

void SetWorkDir(const std::string& directory) {
  Installer().pTmpDir = directory;
  // The work area is a subdirectory of the work directory, so both paths are always set together.
  Installer().pVantraInstallDir = Installer().pTmpDir + "/" + kWorkAreaName;
}

// Keeps the program's name for its reports and log for the whole run.
void SetProgramName(const char* argv0) {
  // Being static, the name is built on the first call only, and it lives for the whole run.
  static PoolStr name(SaveStr("%s", StripPath(argv0)));
  SetMyName(name.get());
}

void StartUp(int argc, char** argv) {
  pHelpFile = kHelpFileName;
  SetLogPath(SysPath(kDefaultWorkDir).c_str());
  // With argc 0 the setup program's own name is used; when no tool path is found, "." is used.
  PoolStr toolPath(GetToolPath(argc > 0 ? argv[0] : kSetupProgram));
  Installer().pToolPath = toolPath ? toolPath.get() : ".";
  SetProgramName(argc > 0 ? argv[0] : kSetupProgram);
  InitSysCmdList();
  UseDirectCommands();
}

}  // namespace

void ReadSetupArguments(const std::vector<std::string>& arguments) {
  Installer().flManual = false;
  // The defaults are reset on each call, before any argument is looked at.
  SetWorkDir(SysPath(kDefaultWorkDir));
  for (const std::string& argument : arguments) {
    // Any argument starting with '-' ends the process, even after valid arguments.
    if (!argument.empty() && argument.front() == '-') {
      const bool asked = argument == "--help" || argument == "-h";
      std::fputs(kSetupUsage, asked ? stdout : stderr);
      std::exit(asked ? 0 : kExitUsage);
    }
    if (argument == kManualArgument) {
      Installer().flManual = true;
      continue;
    }
    if (!IsDirectory(argument)) {
      std::printf(kMsgCantLocateFile, argument.c_str());
      std::fflush(stdout);
      std::exit(kExitNoWorkDir);
    }
    // Made absolute so later ChangeDir calls do not change what the path means; a later directory
    // replaces an earlier one.
    SetWorkDir(AbsolutePath(argument));
  }
}

void CheckWorkSpace() {
  uint32_t bytes = 0;
  // When the free space cannot be measured, the check passes.
  if (!GetDiskSpace(Installer().pTmpDir.c_str(), &bytes) || bytes >= static_cast<uint32_t>(kWorkAreaMinBytes))
    return;
  std::printf(kMsgNoSpace, Installer().pTmpDir.c_str(), kWorkAreaMinBytes);
  std::fflush(stdout);
  std::exit(kExitNoSpace);
}

TextMenu* MainMenu() {
  return &SetupMenu;
}

void RunMainMenu() {
  RunMenu(MainMenu(), nullptr, 1);
}

void CleanUpWorkDir() {
  ChangeDir(Installer().pTmpDir);
  const std::string archive = std::string(kPackageName) + ".tar.Z";
  // Deletes the work area, the setup program's copy, the help file and the joined archive from the
  // work directory.
  for (const std::string& name :
       {std::string(kWorkAreaName), std::string(kSetupProgram), std::string(kHelpFileName), archive}) {
    DeleteFile(Installer().pTmpDir.c_str(), name.c_str());
  }
}

int SetupMain(int argc, char** argv) {
  StartUp(argc, argv);
  if (argc > 1 && std::string(argv[1]) == kRemoveArgument) {
    // For example "setup remove" calls RemoveInstallation(true), and "setup remove" followed by
    // the all-argument calls it with false; anything else prints the usage.
    const bool all = argc == 3 && std::string(argv[2]) == kRemoveAllArgument;
    if (argc > 3 || (argc == 3 && !all)) {
      std::fputs(kSetupUsage, stderr);
      return kExitUsage;
    }
    int status = RemoveInstallation(!all);
    CloseLogFile();
    return status;
  }
  // argv[0] is skipped, and with argc 0 the list is empty.
  ReadSetupArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  CheckWorkSpace();
  if (IsSiteSource()) {
    ReadSite();
  } else {
    ReadDiskettes();
  }
  RunMainMenu();
  // With "manual" the work area and its copies are kept.
  if (!Installer().flManual) CleanUpWorkDir();
  std::fputs("\n", stdout);
  std::fflush(stdout);
  CloseLogFile();
  return 0;
}

}  // namespace vprint
