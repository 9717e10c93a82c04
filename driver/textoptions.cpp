// The Text File Options Menu. Its margins are held in the unit the user
// chose last (MarginUnits); the print converts them into points.
#include "driver/textoptions.hpp"

#include "menu/menu.hpp"

namespace vprint {

namespace {

char OrientationChoices[] = "_Portrait,_Landscape";
char TabSizeChoices[] = "_8,_6,_4,_2";
char UnitChoices[] = "_Inches,_Centimeters,_points";

constexpr float kDefaultMargin = 0.5f;
constexpr float kCentimetersPerInch = 2.54f;
constexpr float kPointsPerInch = 72.0f;

// Which unit the menu's margins are in, now and as of the last save.
struct MarginUnitState {
  bool flTFMenuReady = false;              // InitTFMenu has set the start values
  int32_t MarginUnits = kUnitInches;       // unit of the margins now held by the menu
  int32_t SavedMarginUnits = kUnitInches;  // MarginUnits as of the last save, restored by Cancel
};
MarginUnitState Units;

TextMenuItem MarginItem(const char* label) {
  return {.pText = label,
          .ItemKind = MenuItemKind::Real,
          .pPrompt = "Enter Margin value",
          .Default = {.f = kDefaultMargin},
          .pFormat = "f(0,0)"};
}

TextMenuItem TFMenuItems[] = {
    {.pText = "Orientation", .ItemKind = MenuItemKind::Choice, .pChoices = OrientationChoices},
    {.pText = "Tab Size(space)", .ItemKind = MenuItemKind::Choice, .pChoices = TabSizeChoices},
    MarginItem("Top Margin"),
    MarginItem("Bottom Margin"),
    MarginItem("Left Margin"),
    MarginItem("Right Margin"),
    {.pText = "Margins Unit", .ItemKind = MenuItemKind::Choice, .pChoices = UnitChoices, .ActionFn = TFUnits},
    {.pText = "", .ItemKind = MenuItemKind::Text},
    {.pText = "", .ItemKind = MenuItemKind::Bar, .Value = {.i = 3}},
    {.pText = "~d Default Settings", .ItemKind = MenuItemKind::Action, .ActionFn = TFDefaults},
    {.pText = "~s Okay / save settings", .ItemKind = MenuItemKind::Save, .ActionFn = SaveTF},
    {.pText = "~c Cancel", .ItemKind = MenuItemKind::Cancel, .ActionFn = CancelTF},
    {},
};

// A margin in unit `from` expressed in unit `to`, in single precision.
float Convert(float value, int32_t from, int32_t to) {
  if (from == to) return value;
  const float centimetersInPoints = UnitWeight[kUnitCentimeters];
  switch (from) {
    case kUnitInches:
      return to == kUnitCentimeters ? value * kCentimetersPerInch : value * kPointsPerInch;
    case kUnitCentimeters:
      return to == kUnitInches ? value / kCentimetersPerInch : value * centimetersInPoints;
    default:
      return to == kUnitInches ? value / kPointsPerInch : value / centimetersInPoints;
  }
}

}  // namespace

TextMenu TFMenu{.pTitle = "Text File Options Menu",
                .TitleStyle = MenuTitleStyle::Centred,
                .RefreshFn = InitTFMenu,
                .pItems = TFMenuItems,
                .Flags = kMenuEmptyLineStays};
TextMenu* TFMenuArray[] = {&TFMenu};
const int32_t Tabs[4] = {8, 6, 4, 2};
const float UnitWeight[3] = {72.0f, 28.346457f, 1.0f};

int InitTFMenu(TextMenu* pMenu) {
  if (Units.flTFMenuReady) return 0;
  Units.flTFMenuReady = true;
  TFDefaults(pMenu, nullptr);
  TFMenuItems[kTFOrientation].Default.i = 0;
  TFMenuItems[kTFTabSize].Default.i = 0;
  for (int i = kTFTopMargin; i <= kTFRightMargin; ++i) TFMenuItems[i].Default.f = kDefaultMargin;
  return 0;
}

// The default margins are in inches, and so is the unit the menu now holds
// them in: a later change of unit converts from inches.
int TFDefaults(TextMenu*, TextMenuItem*) {
  TFMenuItems[kTFOrientation].Value.i = 0;
  TFMenuItems[kTFTabSize].Value.i = 0;
  SetMargins(kDefaultMargin, kDefaultMargin, kDefaultMargin, kDefaultMargin);
  TFMenuItems[kTFMarginsUnit].Value.i = kUnitInches;
  Units.MarginUnits = kUnitInches;
  return 1;
}

int TFUnits(TextMenu*, TextMenuItem* pItem) {
  const int32_t chosen = pItem->Value.i;
  if (chosen < kUnitInches || chosen > kUnitPoints) return 0;
  SetMargins(Convert(TFMargin(kTFTopMargin), Units.MarginUnits, chosen),
             Convert(TFMargin(kTFBottomMargin), Units.MarginUnits, chosen),
             Convert(TFMargin(kTFLeftMargin), Units.MarginUnits, chosen),
             Convert(TFMargin(kTFRightMargin), Units.MarginUnits, chosen));
  Units.MarginUnits = chosen;
  return 0;
}

// The unit entry keeps the unit the saved margins are in, so the next
// visit shows it with them: the shown value, its unit and what is printed
// always agree. A unit out of range (never chosen in the menu) counts as
// the unit the margins are held in.
int SaveTF(TextMenu*, TextMenuItem*) {
  const int32_t unit = TFMenuItems[kTFMarginsUnit].Value.i;
  if (unit >= kUnitInches && unit <= kUnitPoints) Units.MarginUnits = unit;
  TFMenuItems[kTFMarginsUnit].Value.i = Units.MarginUnits;
  TFMenuItems[kTFMarginsUnit].Default.i = Units.MarginUnits;
  Units.SavedMarginUnits = Units.MarginUnits;
  TFMenuItems[kTFOrientation].Default.i = TFMenuItems[kTFOrientation].Value.i;
  TFMenuItems[kTFTabSize].Default.i = TFMenuItems[kTFTabSize].Value.i;
  for (int i = kTFTopMargin; i <= kTFRightMargin; ++i) TFMenuItems[i].Default.f = TFMenuItems[i].Value.f;
  return 1;
}

// A cancelled visit changes nothing that the print uses: the values and the
// margins' unit go back to those of the last save.
int CancelTF(TextMenu*, TextMenuItem*) {
  TFMenuItems[kTFOrientation].Value.i = TFMenuItems[kTFOrientation].Default.i;
  TFMenuItems[kTFTabSize].Value.i = TFMenuItems[kTFTabSize].Default.i;
  for (int i = kTFTopMargin; i <= kTFRightMargin; ++i) TFMenuItems[i].Value.f = TFMenuItems[i].Default.f;
  TFMenuItems[kTFMarginsUnit].Value.i = TFMenuItems[kTFMarginsUnit].Default.i;
  Units.MarginUnits = Units.SavedMarginUnits;
  return 1;
}

void SetMargins(float top, float bottom, float left, float right) {
  TFMenuItems[kTFTopMargin].Value.f = top;
  TFMenuItems[kTFBottomMargin].Value.f = bottom;
  TFMenuItems[kTFLeftMargin].Value.f = left;
  TFMenuItems[kTFRightMargin].Value.f = right;
}

float TFMargin(int index) {
  return TFMenuItems[index].Value.f;
}

int32_t TFChoice(int index) {
  return TFMenuItems[index].Value.i;
}

int32_t MarginUnits() {
  return Units.MarginUnits;
}

void ResetTextOptions() {
  Units = MarginUnitState{};
  for (int i = 0; i <= kTFMarginsUnit; ++i) {
    TFMenuItems[i].Value.i = 0;
    TFMenuItems[i].Default.i = 0;
  }
  for (int i = kTFTopMargin; i <= kTFRightMargin; ++i) TFMenuItems[i].Default.f = kDefaultMargin;
}

}  // namespace vprint
