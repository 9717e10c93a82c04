// The printer feature menus: the main menu and one sub-menu per PPD group,
// built from the option store, the feature table that carries the choices
// to the job writer, and the PPD's constraints, applied on every change of
// a choice both in the menus and in the store.
//
// The option store comes from the printer's PPD file and is trusted only as
// far as its own checks go: a constraint that names an option or keyword the
// store lacks is skipped, and the menus never hold more entries than the
// arrays made for them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vprint {

struct TextMenu;
struct TextMenuItem;
struct Feature;
struct PpdRecord;
struct PpdGroup;
enum class FeatureEntryKind : int32_t;

inline constexpr char kMainMenuTitle[] = "Vantra Print Tool v1.00 for %s";
inline constexpr char kMainMenuPrinter[] = "%s\nPRINTER: %s\tDOCUMENT: %s";

extern TextMenu MainMenu;  // the main menu record, shown by the menu engine

// The feature menus' process-wide state besides their menu records.
struct FeatureMenuState {
  int32_t Copies = 0;            // position of the copies entry in the feature table
  bool flHasPageSize = false;    // the PPD has a PageSize feature
  int32_t MenuFileType = 0;      // main menu index of File Type
  int32_t MenuTextFileMenu = 0;  // ... of Text File Options Menu
  int32_t MenuFileName = 0;      // ... of Print to file
  int32_t PrintItem = 0;         // ... of Print and exit
  int flGenSettings = 0;         // settings mode: the menus store settings instead of printing
};

FeatureMenuState& FeatureMenus();

// RefreshFn of the main menu: builds everything on its first call.
int InitMainMenu(TextMenu* pMenu);
// The menu of a group (the main menu for a null parent), its features and sub-menus.
TextMenu* InitAddGroup(TextMenu* pParent, PpdGroup* pGroup);
Feature* NewFeature(PpdRecord* pRecord, FeatureEntryKind kind, TextMenu* pMenu, int index);

// Action of every feature choice entry: settles the constraints with the
// entry's new choice kept (featureconstraints.hpp). A choice that no
// allowed combination holds is taken back, and the next menu screen says
// which pair conflicts.
int ProcessConstraints(TextMenu* pMenu, TextMenuItem* pItem);
// LoadedFn of the main menu: once the whole settings file is loaded (the
// main menu and every sub-menu block), the constraints of all loaded
// choices are settled once, as the menus settle them, so that stored
// settings give the job the menus gave. Any program that has a set of
// (keyword, choice) pairs to apply without menus writes them as a settings
// file and runs the front end with it: the same settling applies.
int ApplyLoadedSettings(TextMenu* pMenu);

// Writes a settings file that holds the given (PPD keyword, option keyword)
// choices over the PPD's defaults, and nothing of the document (its type,
// text layout, print-to-file name and copy count come with each request),
// for a program that chooses without menus
// (the menus must have been built: InitMainMenu). Nothing is settled here:
// the front end settles the whole file when it prints with it (-s, -n).
// Returns false, naming the pair on standard error, when the PPD has no
// such choice.
bool StoreChoicesAsSettings(const std::vector<std::pair<std::string, std::string>>& choices, FILE* out);

// The main menu's save function and the action of Print and exit: copies
// the choices into the feature table, job_params and TextJobParams.
int Print(TextMenu* pMenu);
int PrintAndExit(TextMenu* pMenu, TextMenuItem* pItem);
int Cancel(TextMenu* pMenu, TextMenuItem* pItem);
int MainDefaults(TextMenu* pMenu, TextMenuItem* pItem);
int SubMenuDefaults(TextMenu* pMenu, TextMenuItem* pItem);
int SaveSubMenu(TextMenu* pMenu, TextMenuItem* pItem);
int CancelSubMenu(TextMenu* pMenu, TextMenuItem* pItem);

// For tests: forgets the menus and the table so the next InitMainMenu
// builds them again from the current store (the old ones are not released).
void ResetFeatureMenus();

}  // namespace vprint
