// The installer `setup`: reads the installation files from diskettes or
// from an installation site into a work area, then offers a menu to
// install the suite, create an installation site or create a diskette set.
//
// Trust: the installation media (lists, package list, archive) and the
// user's answers are outside input. Every value put into a command line is
// one literal shell word, and names from the media are checked to stay
// inside their directories before anything is copied.
#pragma once

#include <string>
#include <vector>

namespace vprint {

struct TextMenu;

// Exit statuses of the argument and space checks.
inline constexpr int kExitNoWorkDir = 2;
inline constexpr int kExitNoSpace = 1;
inline constexpr int kExitUsage = 2;  // an option the installer does not know

// Walks the arguments: "--help" or "-h" prints the usage and ends (status
// 0), any other argument starting with "-" prints it and ends with status
// 2; "manual" keeps the work files, any other names the
// work directory (the last one wins) and must be an existing directory,
// else "ERROR: can't locate file, %s\n" and exit status 2. Sets the
// installer state's pTmpDir and pVantraInstallDir (installstate.hpp).
void ReadSetupArguments(const std::vector<std::string>& arguments);

// Ends the process with status 1 when the work directory's free space
// could be measured and is below 4,000,000 bytes.
void CheckWorkSpace();

// The main menu of the installer.
TextMenu* MainMenu();
// Runs the main menu, shown, until it is left.
void RunMainMenu();

// Removes the work area and the copies in the work directory.
void CleanUpWorkDir();

// The whole program; returns its exit status.
int SetupMain(int argc, char** argv);

}  // namespace vprint
