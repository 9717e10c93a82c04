// Removing an installed suite: stops the daemon and its service and deletes
// what the installation put on the system, keeping the administrator's data
// (printer list, PPD files, settings, queued jobs) unless asked otherwise.
#pragma once

namespace vprint {

struct TextMenu;
struct TextMenuItem;

// Removes the installation that the start script names (root only).
// keepData keeps the printer list, the ppd and settings folders and the
// spool tree. Returns the exit status: 0, or 1 when nothing was removed.
int RemoveInstallation(bool keepData);

// Menu action: asks whether to keep the data, removes; the menu is left.
int RemoveAction(TextMenu* pMenu, TextMenuItem* pItem);

}  // namespace vprint
