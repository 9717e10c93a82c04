// Running a menu on a plain terminal: clear the screen, print the title,
// the numbered entries with their values and a prompt, read one line from
// standard input, run the entry it selects, and repeat until an entry or
// the user leaves. All output goes to standard output; all input is read
// from standard input one line at a time into LineBuf.
#pragma once

#include "menu/menu.hpp"

namespace vprint {

inline constexpr int kScreenWidth = 80;
inline constexpr int kScreenRows = 24;  // a terminal that does not tell its size

// Runs the menu; with a settings file it is loaded first (a file that
// cannot be opened runs the cancel action instead); shown 0 only loads
// and saves.
void RunMenu(TextMenu* pMenu, const char* settingsPath, int shown);
// A message shown once, under the title of the next menu screen (pool
// string, released once shown), so that the user reads it before choosing
// again; with scripted input nothing waits for it.
void SetMenuNotice(char* pNotice);
// Prints the menu and its prompt; returns the number of numbered positions.
int PrintMenu(TextMenu* pMenu, int longestLabel, int titleLength);
// Lays out the entries after a bar; returns the last entry laid out.
TextMenuItem* PrintMenuBarItem(TextMenuItem* pBar, int kind, int* pIndex, int* pNumber);
// The selected position of the map, or 0 for none; sets pOption.
int FindSelection(TextMenu* pMenu, int* pSelectionMap, int positions);
// Runs the entry; 1 when it changed something or asks to leave.
int ProcessSelection(TextMenu* pMenu, int index, const char* argument);
// Asks "<question>? [y/n] " until y or n; the end of input ends the process.
int PromptYN(const char* format, const char* arg1 = nullptr, const char* arg2 = nullptr);
// Prints the message, then waits for the user to press Return.
void PostMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Moves a choice entry off unavailable choices (marker blank).
void UpdateStateSelection(TextMenuItem* pItem);
// Marks the choice at the 0-based position unavailable, then moves off it.
void HideStateSelection(TextMenuItem* pItem, int position);
// Marks the choice available; the current choice stays.
void ShowStateSelection(TextMenuItem* pItem, int position);
// Marks the choice available or not; the current choice stays either way
// (the caller decides where it moves).
void MarkStateSelection(TextMenuItem* pItem, int position, bool available);

// The choice at a 0-based position as the token scanner returns it (in the
// scanner's buffer, valid until its next scan), or null. A position below 0
// gives the first choice.
const char* ChoiceAt(const TextMenuItem* pItem, int32_t position);

// Reads one line from standard input into LineBuf without its line end;
// 0 at the end of input (LineBuf empty).
int ReadInputLine();
// As ReadInputLine; the end of input ends the process through SysError.
void ReadAnswerLine();

}  // namespace vprint
