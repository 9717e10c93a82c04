// Settings files: the values of a menu and of its sub-menus, one line per
// entry ("index[value] kind state"), each sub-menu's lines between
// "index{" and "}". The files are the user's: LoadMenu touches nothing
// outside the menu's own entry table whatever the lines say.
#pragma once

#include <cstdio>

namespace vprint {

struct TextMenu;

// Writes the menu's current values and its sub-menus' blocks to out.
void StoreMenu(TextMenu* pMenu, FILE* out);
// Reads settings from the input stream (OpenInputFile) into the menu. A
// block's closing "}" runs the menu's save entry and returns. A value that
// does not fit its entry is reported as a warning naming the file and line
// (see SetSettingsSource) and leaves the entry as it was.
void LoadMenu(TextMenu* pMenu);
// True while LoadMenu reads a settings file (a block's save entry then only
// takes the block's values over; the menu's LoadedFn settles what depends on
// the whole file).
bool SettingsLoading();
// Names the file the next LoadMenu reads and starts its line count.
void SetSettingsSource(const char* path);

}  // namespace vprint
