// menu_demo: a small print-options menu run by the text menu engine, for
// people who want to see the engine at work and for the terminal test.
//
//   menu_demo [-s settings-file] [-n] [-h help-file] [-w]
//
// -s loads stored settings before the menu is shown, -n applies them
// without showing the menu, -h names a help file for the letter h, -w
// keeps what Default Settings prints until Return is pressed. The
// letter s in the menu stores the settings in a file of your choice.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "menu/help.hpp"
#include "menu/menu.hpp"
#include "menu/menuscreen.hpp"

namespace {

using namespace vprint;

char Orientations[] = "_Portrait,_Landscape";
char FileTypes[] = "_Postscript,_Text,_PCL/Other";
char TabSizes[] = "_8,_6,_4,_2";

int SaveTextOptions(TextMenu* menu, TextMenuItem*);
int ResetMain(TextMenu* menu, TextMenuItem*);
int PrintSettings(TextMenu* menu);
int PrintAndExit(TextMenu* menu, TextMenuItem*) {
  return PrintSettings(menu);
}

TextMenuItem TextOptionItems[] = {
    {.pText = "Tab Size", .ItemKind = MenuItemKind::Choice, .pChoices = TabSizes},
    {.pText = "", .ItemKind = MenuItemKind::Bar},
    {.pText = "~s Okay / save settings", .ItemKind = MenuItemKind::Save, .ActionFn = SaveTextOptions},
    {.pText = "~c Cancel", .ItemKind = MenuItemKind::Cancel},
    {},
};
TextMenu TextOptions{.pTitle = "Text File Options Menu",
                     .TitleStyle = MenuTitleStyle::Centred,
                     .pItems = TextOptionItems,
                     .Flags = kMenuEmptyLineStays};
TextMenu* TextOptionMenus[] = {&TextOptions};

TextMenuItem MainItems[] = {
    {.pText = "Orientation", .ItemKind = MenuItemKind::Choice, .pChoices = Orientations},
    {.pText = "Copies",
     .ItemKind = MenuItemKind::Integer,
     .pPrompt = "Number of copies",
     .Default = {.i = 1},
     .pFormat = "d(1,999)"},
    {.pText = "Left margin",
     .ItemKind = MenuItemKind::Real,
     .pPrompt = "Left margin in inches",
     .Default = {.f = 0.5f},
     .pFormat = "f(0,0)"},
    {.pText = "Print to file",
     .ItemKind = MenuItemKind::FreeText,
     .pPrompt = "File name",
     .pFormat = "/A(1,255)+-+_+/+."},
    {.pText = "File Type", .ItemKind = MenuItemKind::Choice, .pChoices = FileTypes, .Default = {.i = 1}},
    {.pText = "Text File Options Menu",
     .ItemKind = MenuItemKind::SubMenu,
     .Value = {.ppMenus = TextOptionMenus},
     .pFormat = "-1.1"},
    {.pText = "", .ItemKind = MenuItemKind::Bar},
    {.pText = "~d Default Settings", .ItemKind = MenuItemKind::Action, .ActionFn = ResetMain},
    {.pText = "~p Print and exit", .ItemKind = MenuItemKind::Save, .ActionFn = PrintAndExit},
    {.pText = "~c Cancel", .ItemKind = MenuItemKind::Cancel},
    {},
};
TextMenu MainMenu{.pTitle = "Menu Demonstration",
                  .TitleStyle = MenuTitleStyle::Centred,
                  .pItems = MainItems,
                  .Flags = kMenuStoreAsk | kMenuKeepBuffers};

// The sub-menu's choice is kept for its next run, as a save entry does.
int SaveTextOptions(TextMenu* menu, TextMenuItem*) {
  menu->pItems[0].Default.i = menu->pItems[0].Value.i;
  return 1;
}

int ResetMain(TextMenu* menu, TextMenuItem*) {
  int map[kMenuSelectionMapSize];
  InitMenu(menu, map);
  if (menu->Flags & kMenuWaitAfterAction) std::printf("Default settings restored.\n");
  return 1;
}

// The shown text of a choice; a copy, as the scanner reuses its buffer.
std::string ChoiceText(const TextMenuItem& item, int32_t position) {
  const char* choice = ChoiceAt(&item, position);
  return choice != nullptr ? choice + 1 : "";
}

int PrintSettings(TextMenu* menu) {
  const TextMenuItem* items = menu->pItems;
  const std::string fileType = ChoiceText(items[4], items[4].Value.i);
  const std::string tabSize = ChoiceText(TextOptionItems[0], TextOptionItems[0].Default.i);
  std::printf(
      "\nOrientation: %s\nCopies: %i\nLeft margin: %.3f\nPrint to file: %s\nFile Type: %s\nTab Size: %s\n",
      items[0].Value.i == 1 ? "Landscape" : "Portrait", items[1].Value.i,
      static_cast<double>(items[2].Value.f), items[3].Value.pText ? items[3].Value.pText : "",
      fileType.c_str(), tabSize.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  SetMyName("menu_demo");
  InitSysCmdList();
  const char* settings = nullptr;
  int shown = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc)
      settings = argv[++i];
    else if (std::strcmp(argv[i], "-n") == 0)
      shown = 0;
    else if (std::strcmp(argv[i], "-h") == 0 && i + 1 < argc)
      pHelpFile = argv[++i];
    else if (std::strcmp(argv[i], "-w") == 0)
      MainMenu.Flags |= kMenuWaitAfterAction;
  }
  if (pHelpFile != nullptr) MainMenu.Flags |= kMenuHelp;
  if (!shown) MainMenu.SaveFn = PrintSettings;
  RunMenu(&MainMenu, settings, shown);
  return 0;
}
