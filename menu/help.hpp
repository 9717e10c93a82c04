// The help viewer: shows a compiled help file, screen by screen, as a menu
// of its own (the screen's text, one entry per link, Exit, Contents, Back).
//
// Help files come from outside the system. Every offset, length, link
// target and screen number in them is checked against the file and the
// viewer's buffers: a screen is shown as far as it is valid, a link to a
// missing screen does nothing, and at most kHelpMaxLinks links become
// entries.
#pragma once

#include <cstdint>

namespace vprint {

struct TextMenu;
struct TextMenuItem;

inline constexpr int32_t kHelpDataSize = 65535;  // largest help file read
inline constexpr int kHelpHistorySize = 100;     // screens on the path
inline constexpr int kHelpJumpSize = 1000;       // links noted per screen
inline constexpr int kHelpTextSize = 32768;      // body text of one screen
inline constexpr int kHelpLabelSize = 8192;      // title and link labels of one screen
inline constexpr int kHelpMenuItemCount = 50;    // entries of the help menu
inline constexpr int kHelpMaxLinks = 42;         // link entries shown per screen

// The directory's header.
struct HelpJumpRec {
  uint8_t Type;    // not examined
  uint16_t Count;  // number of screens; not examined
};

// A screen record's header.
struct HelpDataRec {
  uint8_t Type;     // not examined
  uint16_t Unused;  // read by nothing
  int32_t Len;      // content length in bytes
};

extern const char* pHelpFile;  // the help file's name, set by the program

// Opens the viewer on the contents screen and runs it until the user exits;
// 1, or 0 when the help file cannot be opened.
int RunHelpMenu();
// Reads the help file and shows screen 0; 1, or 0 on failure.
int MenuHelp();
// Takes a help file's bytes (cut at kHelpDataSize), starts the path at
// screen 0 and builds it.
void LoadHelpData(const unsigned char* bytes, int32_t size);
// Builds the help menu for the screen at the current place of the path.
void LoadDisplay();
// Actions of a link entry, of "~c Contents" and of "~b Back".
int HelpPickTopic(TextMenu* pMenu, TextMenuItem* pItem);
int HelpContent(TextMenu* pMenu, TextMenuItem* pItem);
int HelpBack(TextMenu* pMenu, TextMenuItem* pItem);
// Read a 3-byte directory header / 7-byte screen header at the position and
// advance it; 0 (nothing read) when it lies outside the file.
int GetJumpRec(int32_t* pPosition);
int GetDataRec(int32_t* pPosition);

// The help menu as built for the current screen.
TextMenu* GetHelpMenu();
// The screen number at the current place of the path.
int CurrentHelpScreen();

}  // namespace vprint
