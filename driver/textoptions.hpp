// The Text File Options Menu: the layout of plain-text documents (page
// orientation, tab size, the four margins and the unit they are given in),
// reached from the main menu while the document type is Text.
#pragma once

#include <cstdint>

namespace vprint {

struct TextMenu;
struct TextMenuItem;

// Entry indexes of the menu.
inline constexpr int kTFOrientation = 0;
inline constexpr int kTFTabSize = 1;
inline constexpr int kTFTopMargin = 2;
inline constexpr int kTFBottomMargin = 3;
inline constexpr int kTFLeftMargin = 4;
inline constexpr int kTFRightMargin = 5;
inline constexpr int kTFMarginsUnit = 6;

// Margin units, as the choices of Margins Unit.
inline constexpr int kUnitInches = 0;
inline constexpr int kUnitCentimeters = 1;
inline constexpr int kUnitPoints = 2;

extern TextMenu TFMenu;
extern TextMenu* TFMenuArray[];    // the sub-menu list of the main menu's entry
extern const int32_t Tabs[4];      // tab sizes of the Tab Size choices
extern const float UnitWeight[3];  // points per margin unit

// RefreshFn: on its first call in the process, the default layout.
int InitTFMenu(TextMenu* pMenu);
// Default Settings: Portrait, tab size 8, margins 0.5, unit Inches.
int TFDefaults(TextMenu* pMenu, TextMenuItem* pItem);
// Margins Unit: converts the four margins into the unit now chosen.
int TFUnits(TextMenu* pMenu, TextMenuItem* pItem);
// Okay / save settings: keeps the values for the next visit and the print.
int SaveTF(TextMenu* pMenu, TextMenuItem* pItem);
// Cancel: the values go back to those last saved.
int CancelTF(TextMenu* pMenu, TextMenuItem* pItem);
void SetMargins(float top, float bottom, float left, float right);
// The unit of the margins the menu now holds (kUnitInches at the start).
int32_t MarginUnits();

// The menu's current values.
float TFMargin(int index);
int32_t TFChoice(int index);

// For tests: the menu as at the start of the process.
void ResetTextOptions();

}  // namespace vprint
