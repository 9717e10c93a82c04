// The install action of the main menu: rebuilds and unpacks the package
// archive, asks for the base directory, copies the package's files into the
// application directory, creates the spool root and writes the scripts.
#pragma once

namespace vprint {

struct TextMenu;
struct TextMenuItem;

// Joins the archive pieces that the work area's list names, in list order,
// into the work area's X86PagerraVpxx.tar.Z.
void RebuildArchive();

// Copies the files and directories of the unpacked package list into
// AppDir and gives them their modes, owners, groups and wrappers.
void InstallPackageFiles();

// Menu action: installs the suite (root only); the menu is left afterwards.
int InstallAction(TextMenu* pMenu, TextMenuItem* pItem);

}  // namespace vprint
