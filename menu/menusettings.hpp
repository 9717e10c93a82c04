// Settings files: the values of a menu and of its sub-menus, one line per
// entry ("index[value] kind state"), each sub-menu's lines between
// "index{" and "}". The files are the user's: LoadMenu touches nothing
// outside the menu's own entry table whatever the lines say.
#pragma once

#include <cstdio>
#include <vector>

namespace vprint {

struct TextMenu;
struct TextMenuItem;

// Writes the menu's current values and its sub-menus' blocks to out.
void StoreMenu(TextMenu* pMenu, FILE* out);
// The same without the menu's own entries at the indexes leftOut (a
// left-out sub-menu entry leaves out its whole block).
void StoreMenuExcept(TextMenu* pMenu, FILE* out, const std::vector<int>& leftOut);
// Reads settings into the menu: the lines of the file that SetSettingsSource
// named (or, without one, of the input stream, OpenInputFile). A block's
// closing "}" runs its sub-menu's save entry. Every line that cannot be
// taken is reported as a warning naming the file and its line, and changes
// nothing: a value that does not fit its entry, a line with missing fields,
// a NUL byte or more than 510 characters, a block that leads to no sub-menu
// or is not closed, a "}" that closes no block.
void LoadMenu(TextMenu* pMenu);
// True when the latest LoadMenu refused the stored value of this entry
// (the entry kept its own).
bool SettingsRefusedValueOf(const TextMenuItem* pItem);
// True while LoadMenu reads a settings file (a block's save entry then only
// takes the block's values over; the menu's LoadedFn settles what depends on
// the whole file).
bool SettingsLoading();
// Names the file the next LoadMenu reads, and reads its lines.
void SetSettingsSource(const char* path);

}  // namespace vprint
