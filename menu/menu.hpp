// The menu records that the terminal menu engine interprets, and the small
// languages their entries carry: entry formats that check what the user
// typed, conditions that choose a sub-menu, and the preparation and release
// of a menu. Drawing and running a menu is menuscreen; state formats are
// menustate; settings files are menusettings.
//
// Menus are tables written by the programs themselves; the text checked by
// ValidateEntry is the user's and is trusted for nothing.
#pragma once

#include <cstdint>

namespace vprint {

struct TextMenu;
struct TextMenuItem;
struct Feature;  // a printer feature of the job writer (driver/jobwriter.hpp)

using MenuFn = int (*)(TextMenu* pMenu);
using MenuItemFn = int (*)(TextMenu* pMenu, TextMenuItem* pItem);

enum class MenuItemKind : int32_t {
  Text = 0,           // a line shown unchanged
  Bar = 3,            // lays the entries after it out in columns
  Save = 4,           // checks required texts, runs its action, leaves
  Cancel = 5,         // runs its action and leaves
  Exit = 6,           // runs its action and leaves
  Action = 7,         // runs its action; the menu stays
  SubMenu = 8,        // runs the sub-menu that ValidateMenu chooses
  Choice = 9,         // steps through a list of choices
  RequiredText = 10,  // text that must be set when the menu is saved
  FreeText = 11,      // text
  Integer = 12,       // signed integer
  Real = 13,          // single-precision real number
};

enum class MenuItemState : int32_t {
  Normal = 0,      // numbered and selectable
  Unnumbered = 1,  // shown without a number, not selectable by number
  Hidden = 2,      // not shown, keeps its number
};

enum class MenuTitleStyle : int32_t {
  Plain = 0,
  Centred = 1,
  RightAligned = 2,
};

// Menu flags.
inline constexpr uint16_t kMenuEmptyLineStays = 0x01;     // an empty line does not leave
inline constexpr uint16_t kMenuHelp = 0x02;               // h runs the help viewer
inline constexpr uint16_t kMenuKeepBuffers = 0x04;        // not released when an entry leaves
inline constexpr uint16_t kMenuStoreAsk = 0x08;           // s stores settings in a named file
inline constexpr uint16_t kMenuStoreAndEnd = 0x10;        // s stores ".settings" and ends the process
inline constexpr uint16_t kMenuReinitAfterAction = 0x40;  // InitMenu after a changing action
inline constexpr uint16_t kMenuKindBeforeRun = 0x80;      // the kind before running decides
inline constexpr uint16_t kMenuCompact = 0x100;           // no empty line between entries
inline constexpr uint16_t kMenuWaitAfterAction =
    0x200;  // on a terminal, an action's messages stay until Return

inline constexpr int kMenuTextSize = 256;      // text buffer of kinds 10 and 11
inline constexpr int kMenuMaxSelectable = 98;  // numbered entries of one menu
inline constexpr int kMenuSelectionMapSize = kMenuMaxSelectable + 2;

// The saved value of an entry, from which Value starts at every InitMenu.
union MenuDefault {
  int32_t i;          // choice index (kind 9) or integer (kind 12)
  float f;            // real number (kind 13)
  const char* pText;  // text (kinds 10 and 11), or null
};

// The current value of an entry.
union MenuValue {
  int32_t i;           // choice index, integer, or the columns of a bar
  float f;             // real number
  char* pText;         // kinds 10, 11: kMenuTextSize-byte pool buffer
  TextMenu* pMenu;     // kind 8 without conditions
  TextMenu** ppMenus;  // kind 8 with conditions: one sub-menu per condition
};

struct TextMenuItem {
  const char* pText = nullptr;  // label; "~x label" makes a letter entry selected by x
  MenuItemKind ItemKind = MenuItemKind::Text;
  MenuItemState ItemState = MenuItemState::Normal;
  const char* pPrompt = nullptr;  // asked before reading a typed value (kinds 10 to 13)
  char* pChoices = nullptr;       // kind 9: "_a,_b"; writable, the markers are switched
  const char* pChoice = nullptr;  // kind 9: current choice in the scanner's buffer (until its next scan)
  MenuDefault Default = {};
  MenuValue Value = {};
  int32_t PrevValue = 0;  // kind 9: choice before the latest change
  MenuItemFn ActionFn = nullptr;
  int32_t TextLen = 0;            // length of pText (InitMenu)
  const char* pFormat = nullptr;  // entry format, state format or conditions
  int32_t SavedValue = -1;        // kind 9: value put aside by an S clause, -1 for none
  int32_t ChoiceCnt = 0;          // kind 9: number of choices (InitMenu)
  Feature* pFeature = nullptr;    // the printer feature behind the entry, or null
};

struct TextMenu {
  const char* pTitle = nullptr;  // may hold several lines
  MenuTitleStyle TitleStyle = MenuTitleStyle::Plain;
  const char* pSavePrompt = nullptr;  // yes/no question on leaving after changes, or null
  MenuFn SaveFn = nullptr;
  TextMenu* pParent = nullptr;  // null for a top-level menu
  MenuFn RefreshFn = nullptr;
  TextMenuItem* pItems = nullptr;  // ended by an entry whose pText is null
  uint16_t Flags = 0;
  MenuFn LoadedFn = nullptr;  // after a settings file was loaded into the menu, or null
};

// Module state of the menu engine.
extern int flLoadedSettings;  // a settings file was loaded in this process
extern int flExitTextMenu;    // leave every running menu after the current selection
extern char* pOption;         // the argument typed after the selection (in LineBuf)

// True for kinds 4 and above, which take a number.
bool IsSelectableKind(MenuItemKind kind);
// True for a label of the form "~x label".
bool IsLetterEntry(const TextMenuItem& item);
// The entry's kind and state as plain numbers.
inline int KindOf(const TextMenuItem& item) {
  return static_cast<int>(item.ItemKind);
}
inline int StateOf(const TextMenuItem& item) {
  return static_cast<int>(item.ItemState);
}
// Columns a label takes on the terminal: one per UTF-8 character, two for a
// wide East Asian one. TextLen holds it, so dot leaders line up.
int DisplayWidth(const char* text);
// Number of entries before the end mark.
int CountMenuItems(const TextMenu* pMenu);

// Prepares the menu from its saved values and fills the selection map
// (kMenuSelectionMapSize entries: [1..n] entry indexes, [n+1] = -1).
// Returns the length of the longest label.
int InitMenu(TextMenu* pMenu, int* pSelectionMap);
// The same with a map of mapSize entries, which holds mapSize - 2 numbered
// positions; a map of SelectionMapSizeFor(pMenu) entries holds every
// selectable entry of the menu, however long it is.
int InitMenuMap(TextMenu* pMenu, int* pSelectionMap, int mapSize);
int SelectionMapSizeFor(const TextMenu* pMenu);
// Releases the text buffers of kinds 10 and 11.
void FreeMenu(TextMenu* pMenu);
// 1 when every required text before the first hidden entry is set; else
// tells the user, waits for Return and gives 0.
int TestNames(TextMenu* pMenu);
TextMenuItem* FindTextMenuItem(TextMenu* pMenu, MenuItemKind kind);

// Results of ValidateEntry.
inline constexpr int kEntryAccepted = 0;
inline constexpr int kEntryOutOfRange = 1;
inline constexpr int kEntryBadLength = 2;
inline constexpr int kEntryBadCharacter = 3;
inline constexpr int kEntryForbidden = 4;
// Checks typed input against an entry format; a rejection is shown with
// PostMsg (the user presses Return).
int ValidateEntry(const char* input, const char* format);
// The same check without showing anything (for values read from files).
int ValidateEntryQuietly(const char* input, const char* format);

// The sub-menu that the kind 8 entry leads to now, or null.
TextMenu* ValidateMenu(TextMenu* pMenu, int index);
// 1 when the condition (terms, "A", "!", "&", "|", parentheses) holds.
int TestStateCondition(TextMenu* pMenu, const char* condition, int index);
// 0 no match, 1 match on an entry of state 0, 2 match on another state.
int TestState(TextMenu* pMenu, const char* term, int index);

}  // namespace vprint
