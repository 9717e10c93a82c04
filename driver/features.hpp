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

namespace vprint {

struct TextMenu;
struct TextMenuItem;
struct Feature;
struct PpdRecord;
struct PpdGroup;
struct PpdConstraint;
enum class FeatureEntryKind : int32_t;

inline constexpr char kMainMenuTitle[] = "Vantra Print Tool v1.00 for %s";
inline constexpr char kMainMenuPrinter[] = "%s\nPRINTER: %s\tDOCUMENT: %s";

extern TextMenu MainMenu;
extern int32_t Copies;            // position of the copies entry in `features`
extern bool flHasPageSize;        // the PPD has a PageSize feature
extern int32_t MenuFileType;      // main menu index of File Type
extern int32_t MenuTextFileMenu;  // ... of Text File Options Menu
extern int32_t MenuFileName;      // ... of Print to file
extern int32_t PrintItem;         // ... of Print and exit
extern int flGenSettings;         // settings mode: the menus store settings instead of printing

// RefreshFn of the main menu: builds everything on its first call.
int InitMainMenu(TextMenu* pMenu);
// The menu of a group (the main menu for a null parent), its features and sub-menus.
TextMenu* InitAddGroup(TextMenu* pParent, PpdGroup* pGroup);
Feature* NewFeature(PpdRecord* pRecord, FeatureEntryKind kind, TextMenu* pMenu, int index);

// Action of every feature choice entry: applies and releases the
// constraints of the entry's feature and of its previous and current option.
int ProcessConstraints(TextMenu* pMenu, TextMenuItem* pItem);
// LoadedFn of the main menu: after a settings file was loaded, the
// constraints of all loaded choices are applied afresh, as after a change
// in the menus, so that the menus show what will be printed.
int ApplyLoadedSettings(TextMenu* pMenu);
void SetConstraints(PpdConstraint* pConstraints, int32_t count, int on);
void SetConstraint(PpdRecord* pRecord, const char* optionKey, int on);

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
