// Loads arbitrary settings files into a menu with every kind of stored value
// and two sub-menus (one behind a condition), then stores the result.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/errors.hpp"
#include "common/textfile.hpp"
#include "menu/menu.hpp"
#include "menu/menusettings.hpp"
#include "tests/fuzz/scratchfile.hpp"

namespace {

using namespace vprint;

// Counts the calls the Save item's action receives; CountSave itself always returns 1.
int SaveRuns = 0;
int CountSave(TextMenu*, TextMenuItem*) {
  ++SaveRuns;
  return 1;
}

char SubChoices[] = "_a,_b, c";
TextMenuItem SubItems[] = {
    {.pText = "Name", .ItemKind = MenuItemKind::RequiredText},
    {.pText = "Pick", .ItemKind = MenuItemKind::Choice, .pChoices = SubChoices},
    {.pText = "~s Save", .ItemKind = MenuItemKind::Save, .ActionFn = CountSave},
    {},
};
TextMenu SubMenu{.pTitle = "Sub", .pItems = SubItems};
// Options reaches SubMenu through a one-entry array in ppMenus, while Group reaches the same
// SubMenu directly through pMenu, so one sub-menu is loaded by both paths.
TextMenu* Conditional[] = {&SubMenu};

char Choices[] = "_Portrait,_Landscape";
// The eight items before the empty terminator match, index by index, the kinds that ResetKinds
// restores.
TextMenuItem Items[] = {
    {.pText = "Orientation", .ItemKind = MenuItemKind::Choice, .pChoices = Choices},
    {.pText = "File", .ItemKind = MenuItemKind::FreeText},
    {.pText = "Copies", .ItemKind = MenuItemKind::Integer},
    {.pText = "Margin", .ItemKind = MenuItemKind::Real},
    {.pText = "Group", .ItemKind = MenuItemKind::SubMenu, .Value = {.pMenu = &SubMenu}},
    {.pText = "Options",
     .ItemKind = MenuItemKind::SubMenu,
     .Value = {.ppMenus = Conditional},
     .pFormat = "-5.1"},
    {.pText = "A line"},
    {.pText = "~c Cancel", .ItemKind = MenuItemKind::Cancel},
    {},
};
TextMenu Menu{.pTitle = "Main", .pItems = Items};

// The menus are globals that persist from input to input, so each item's kind and state are reset
// first and every input starts from the same menus.
void ResetKinds() {
  const MenuItemKind main[] = {MenuItemKind::Choice, MenuItemKind::FreeText, MenuItemKind::Integer,
                               MenuItemKind::Real,   MenuItemKind::SubMenu,  MenuItemKind::SubMenu,
                               MenuItemKind::Text,   MenuItemKind::Cancel};
  // 8 and 3 are the counts of items before each menu's empty terminator.
  for (int i = 0; i < 8; ++i) {
    Items[i].ItemKind = main[i];
    Items[i].ItemState = MenuItemState::Normal;
  }
  const MenuItemKind sub[] = {MenuItemKind::RequiredText, MenuItemKind::Choice, MenuItemKind::Save};
  for (int i = 0; i < 3; ++i) {
    SubItems[i].ItemKind = sub[i];
    SubItems[i].ItemState = MenuItemState::Normal;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFile file("menusettings-fuzz");
  // An input the scratch file cannot hold is skipped.
  if (!file.Hold(data, size)) return 0;
  const char* path = file.path();
  ResetKinds();
  // One selection map is used for both InitMenu calls.
  int map[kMenuSelectionMapSize];
  InitMenu(&Menu, map);
  InitMenu(&SubMenu, map);
  // LoadMenu runs only when the file opened, but CloseInputFile is called either way.
  if (OpenInputFile(path, kLevelQuiet)) {
    SetSettingsSource(path);
    LoadMenu(&Menu);
  }
  CloseInputFile();
  // Opened once and kept open across inputs; StoreMenu writes into it, so stored settings are
  // discarded.
  static FILE* sink = std::fopen("/dev/null", "w");
  StoreMenu(&Menu, sink);
  FreeMenu(&Menu);
  FreeMenu(&SubMenu);
  return 0;
}
