// The feature menus and the feature table. The table is filled depth-first
// in the PPD's member order: a group's entry, then the features of its
// sub-menu, then the next member of the enclosing group; the copies entry
// follows all PPD features, and the end marker follows it.
#include "driver/features.hpp"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "common/paths.hpp"
#include "common/pool.hpp"
#include "common/token.hpp"
#include "common/vprintbase.hpp"
#include "driver/featureconstraints.hpp"
#include "driver/jobwriter.hpp"
#include "driver/modelname.hpp"
#include "driver/runstate.hpp"
#include "driver/submit.hpp"
#include "driver/textoptions.hpp"
#include "menu/help.hpp"
#include "menu/menu.hpp"
#include "menu/menuscreen.hpp"
#include "menu/menusettings.hpp"
#include "menu/menustate.hpp"
#include "ppd/ppd.hpp"
#include "ppd/ppdtext.hpp"
#include "ppd/ppdtree.hpp"
#include "spool/printers.hpp"
#include "spool/request.hpp"

namespace vprint {

TextMenu MainMenu{.TitleStyle = MenuTitleStyle::Centred,
                  .SaveFn = Print,
                  .RefreshFn = InitMainMenu,
                  .LoadedFn = ApplyLoadedSettings};

namespace {

constexpr int kExtraEntries = 20;       // room for the fixed entries after a group's members
constexpr int kCompactEntryCount = 20;  // menus this long drop the empty line between entries
constexpr uint16_t kMainMenuFlags = kMenuEmptyLineStays | kMenuKeepBuffers | kMenuStoreAsk;
constexpr uint16_t kSettingsMenuFlags = kMenuEmptyLineStays | kMenuKeepBuffers | kMenuStoreAndEnd;
constexpr char kMsgPrintFileRefused[] =
    "ERROR: the stored print-to-file name is refused; the job is not printed instead\n";
constexpr char kMsgNoSuchChoice[] = "ERROR: the printer has no choice *%s %s\n";
constexpr char kMsgConflictInMenu[] = "%s cannot be chosen together; choose again.";
constexpr char kMsgConflictWarning[] = "%s cannot be printed together; the second is left out";
constexpr float kFallbackMargin = 36.0f;  // half an inch, when two margins leave no room

bool flMenusBuilt = false;         // InitMainMenu has built the menus of this process
FeatureMenuState TheFeatureMenus;  // this process's feature menu state
constexpr char kFileTypeChoices[] = "_Postscript,_Text,_PCL/Other";
char FileTypeChoices[sizeof kFileTypeChoices] = "_Postscript,_Text,_PCL/Other";  // markers change
constexpr int32_t kFileTypeCnt = 3;

const TextMenuItem MainMenuEndItems[] = {
    {.pText = "Copies",
     .ItemKind = MenuItemKind::Integer,
     .pPrompt = "Enter the number of copies to print",
     .pFormat = "d(1,999)"},
    {.pText = "File Type",
     .ItemKind = MenuItemKind::Choice,
     .pChoices = FileTypeChoices,
     .ChoiceCnt = kFileTypeCnt},
    {.pText = "Text File Options Menu",
     .ItemKind = MenuItemKind::SubMenu,
     .Value = {.ppMenus = TFMenuArray},
     .pFormat = "-1.1"},
    {.pText = "Print to file",
     .ItemKind = MenuItemKind::RequiredText,
     .pPrompt = "Enter the output file name",
     .pFormat = "A(1,255)+-+_+/+."},
    {.pText = "", .ItemKind = MenuItemKind::Bar, .Value = {.i = 3}},
    {.pText = "~d Default Settings", .ItemKind = MenuItemKind::Action, .ActionFn = MainDefaults},
    {.pText = "~p Print and exit", .ItemKind = MenuItemKind::Exit, .ActionFn = PrintAndExit},
    {.pText = "~c Cancel", .ItemKind = MenuItemKind::Cancel, .ActionFn = Cancel},
};

const TextMenuItem SubMenuEndItems[] = {
    {.pText = "", .ItemKind = MenuItemKind::Bar, .Value = {.i = 3}},
    {.pText = "~d Default Settings", .ItemKind = MenuItemKind::Action, .ActionFn = SubMenuDefaults},
    {.pText = "~s Okay / save settings", .ItemKind = MenuItemKind::Save, .ActionFn = SaveSubMenu},
    {.pText = "~c Cancel", .ItemKind = MenuItemKind::Cancel, .ActionFn = CancelSubMenu},
};

// Feature table entries a group needs: one per record below it.
int32_t CountFeatureEntries(const PpdGroup* group) {
  int32_t count = 0;
  WalkPpdTree(group, [&count](PpdRecord*) { ++count; });
  return count;
}

TextMenuItem* NewEntries(int32_t count) {
  TextMenuItem* items = GetMemOf<TextMenuItem>(count);
  for (int32_t i = 0; i < count; ++i) items[i] = TextMenuItem{};
  return items;
}

TextMenuItem& EntryOf(const Feature& feature) {
  return feature.pMenu->pItems[feature.ItemIndex];
}

Feature*& FeatureLinkOf(PpdRecord* record) {
  if (record->Kind == PpdKind::Group) return static_cast<PpdGroup*>(record)->pFeature;
  return static_cast<PpdItem*>(record)->pFeature;
}

bool IsNamedChoice(const Feature& feature) {
  return feature.FeatureKind == FeatureEntryKind::Choice && feature.pName != nullptr;
}

// A record's label as the terminal shows it; the store keeps the PPD's bytes.
const char* DisplayLabel(const PpdRecord* record) {
  const char* label = record->pLabel != nullptr ? record->pLabel : record->pName;
  if (label == nullptr) return "";
  const std::string shown = PpdDisplayText(label);
  if (shown == label) return label;
  return SaveStr("%s", shown.c_str());
}

// Choices that no allowed combination holds (only settings written by hand
// or another program get there): the job leaves the forbidden choice out.
void ReportUnsettled(const ConstraintOutcome& outcome) {
  if (!outcome.settled) ErrorMsg(kLevelWarning, 0, kMsgConflictWarning, outcome.conflict.c_str());
}

// True for a feature the menus offer as a choice entry.
bool IsOffered(const PpdRecord* record) {
  if (!IsChoiceKind(record->Kind)) return false;  // Text and Number features are not offered
  return !(TheFeatureMenus.flHasPageSize && std::strcmp(record->pName, "PageRegion") == 0);
}

// True when a group, or a group below it, holds a feature the menus offer:
// a group left without one gets no entry, as it would lead to an empty menu.
bool OffersChoices(const PpdGroup* group) {
  bool offers = false;
  WalkPpdTree(group, [&offers](const PpdRecord* record) { offers = offers || IsOffered(record); });
  return offers;
}

// Adds one member of a group at entry k; returns the next free index.
int AddMember(TextMenu* menu, PpdRecord* member, int k) {
  TextMenuItem& entry = menu->pItems[k];
  if (member->Kind == PpdKind::Group) {
    if (!OffersChoices(static_cast<PpdGroup*>(member))) return k;
    auto* group = static_cast<PpdGroup*>(member);
    entry.ItemKind = MenuItemKind::SubMenu;
    NewFeature(member, FeatureEntryKind::Group, menu, k);
    entry.Value.pMenu = InitAddGroup(menu, group);
    return k + 1;
  }
  if (!IsOffered(member)) return k;
  entry.ItemKind = MenuItemKind::Choice;
  entry.ActionFn = ProcessConstraints;
  NewFeature(member, FeatureEntryKind::Choice, menu, k);
  return k + 1;
}

void AppendMainMenuEnd(int k) {
  JobWriterState& writer = JobWriter();
  const int copiesIndex = k;
  TheFeatureMenus.Copies = writer.FeatureI;
  NewFeature(nullptr, FeatureEntryKind::Copies, &MainMenu, k);
  TheFeatureMenus.MenuFileType = k + 1;
  TheFeatureMenus.MenuTextFileMenu = k + 2;
  TheFeatureMenus.MenuFileName = k + 3;
  TheFeatureMenus.PrintItem = k + 6;
  for (const TextMenuItem& fixed : MainMenuEndItems) {
    TextMenuItem& entry = MainMenu.pItems[k];
    Feature* link = entry.pFeature;  // the copies entry keeps its feature
    entry = fixed;
    entry.pFeature = link;
    ++k;
  }
  const int32_t copyCnt = Request().CopyCnt;
  MainMenu.pItems[copiesIndex].Default.i = copyCnt;
  writer.features[TheFeatureMenus.Copies].Selection = copyCnt;
}

void SetMainMenuTitle() {
  const char* model = GetPpdValue("ModelName");
  char* title = SaveStr(kMainMenuTitle, model != nullptr ? model : kDefaultPrinterModel);
  if (TheFeatureMenus.flGenSettings) {
    MainMenu.pTitle = title;
    MainMenu.pItems[TheFeatureMenus.PrintItem].ItemState = MenuItemState::Hidden;
    MainMenu.Flags = static_cast<uint16_t>((MainMenu.Flags & kMenuCompact) | kSettingsMenuFlags);
    return;
  }
  const char* queue = Printer().pPrinterQueue.get();
  const char* document = Request().pJobName.get();
  MainMenu.pTitle =
      SaveStr(kMainMenuPrinter, title, queue != nullptr ? queue : "", document != nullptr ? document : "");
  PutMem(title);
  MainMenu.Flags = static_cast<uint16_t>((MainMenu.Flags & kMenuCompact) | kMainMenuFlags);
}

void OfferHelp() {
  const char* helpFile = GetPpdValue("HelpFile");
  if (helpFile == nullptr) return;
  const char* toolPath = Printer().pToolPath.get();
  pHelpFile = SaveStr("%s/help/%s", toolPath != nullptr ? toolPath : ".", helpFile);
  MainMenu.Flags |= kMenuHelp;
}

constexpr char kMsgOutputIsDocument[] =
    "ERROR: %s is a document of this job; printing to it would destroy it\n";

// True when the named file exists and is (device and inode) one of the
// request's documents: opening it for writing would empty it before it
// is read.
bool IsDocumentOfRequest(const char* name) {
  struct stat output {};
  if (stat(name, &output) != 0) return false;
  for (const PoolStr& document : Request().pFiles) {
    struct stat info {};
    if (document && stat(document.get(), &info) == 0 && info.st_dev == output.st_dev &&
        info.st_ino == output.st_ino)
      return true;
  }
  return false;
}

// The job goes to the file the user named instead of the spool; a name
// that is a document of the job (or cannot be opened) leaves the spool's
// data file to be removed as a cancelled job.
bool PrintToFile(const char* name) {
  if (IsDocumentOfRequest(name)) {
    std::fprintf(stderr, kMsgOutputIsDocument, name);
    FrontEnd().flCancel = 1;
    return false;
  }
  return RedirectJobStream(name);
}

// Printer-ready data is sent as it is, without banner pages: whatever the
// job stream already holds (a banner page written before the menus) goes.
void DropJobStreamContents() {
  Printer().flBannerPage = 0;
  Printer().flUseGui = 0;
  EmptyJobStream();
}

// Two margins that leave no room on the page become half an inch each.
void FitMargins(float& first, float& second, double extent) {
  if (static_cast<double>(first) + static_cast<double>(second) < extent) return;
  first = kFallbackMargin;
  second = kFallbackMargin;
}

void TakeTextLayout() {
  JobWriterState& writer = JobWriter();
  SetupAscIIParams();
  const float weight = UnitWeight[MarginUnits()];
  writer.TextJobParams.TopMargin = TFMargin(kTFTopMargin) * weight;
  writer.TextJobParams.BottomMargin = TFMargin(kTFBottomMargin) * weight;
  writer.TextJobParams.LeftMargin = TFMargin(kTFLeftMargin) * weight;
  writer.TextJobParams.RightMargin = TFMargin(kTFRightMargin) * weight;
  writer.TextJobParams.Orientation = TFChoice(kTFOrientation);
  const bool portrait = writer.TextJobParams.Orientation == 0;
  FitMargins(writer.TextJobParams.TopMargin, writer.TextJobParams.BottomMargin,
             portrait ? writer.TextJobParams.Height : writer.TextJobParams.Width);
  FitMargins(writer.TextJobParams.LeftMargin, writer.TextJobParams.RightMargin,
             portrait ? writer.TextJobParams.Width : writer.TextJobParams.Height);
  const int32_t tab = TFChoice(kTFTabSize);
  writer.TextJobParams.TabSize = Tabs[tab >= 0 && tab < 4 ? tab : 0];
}

}  // namespace

Feature* NewFeature(PpdRecord* pRecord, FeatureEntryKind kind, TextMenu* pMenu, int index) {
  JobWriterState& writer = JobWriter();
  Feature* feature = &writer.features[writer.FeatureI++];
  *feature = Feature{};
  feature->pItem = pRecord;
  feature->FeatureKind = kind;
  feature->pMenu = pMenu;
  feature->ItemIndex = index;
  TextMenuItem& entry = pMenu->pItems[index];
  entry.pFeature = feature;
  if (pRecord == nullptr) return feature;
  entry.pText = DisplayLabel(pRecord);
  feature->pName = pRecord->pName;
  Feature*& link = FeatureLinkOf(pRecord);
  if (link == nullptr) link = feature;  // a record listed twice keeps its first entry
  if (kind == FeatureEntryKind::Choice) {
    auto* item = static_cast<PpdItem*>(pRecord);
    entry.pChoices = GenDisplayOptionListStr(item, "_");
    // Counted now, so constraints can move the selection before the menu is first shown.
    entry.ChoiceCnt = entry.pChoices != nullptr ? item->OptionCnt : 0;
    entry.Default.i = item->DefaultPos - 1;
    entry.Value.i = item->DefaultPos - 1;
    feature->Selection = item->DefaultPos - 1;
  }
  return feature;
}

TextMenu* InitAddGroup(TextMenu* pParent, PpdGroup* pGroup) {
  JobWriterState& writer = JobWriter();
  const int32_t members = pGroup != nullptr ? pGroup->MemberCnt : 0;
  TextMenu* menu = &MainMenu;
  if (pParent == nullptr) {
    MainMenu.pParent = nullptr;
  } else {
    menu = GetMemOf<TextMenu>();
    *menu = TextMenu{.pTitle = pGroup->pLabel != nullptr ? pGroup->pLabel : pGroup->pName,
                     .TitleStyle = MenuTitleStyle::Centred,
                     .pParent = pParent,
                     .Flags = kMenuEmptyLineStays};
  }
  menu->pItems = NewEntries(members + kExtraEntries + 1);
  int k = 0;
  for (int32_t i = 0; i < members; ++i) k = AddMember(menu, pGroup->pMembers[i], k);
  if (pParent == nullptr) AppendMainMenuEnd(k);
  writer.features[writer.FeatureI].FeatureKind = FeatureEntryKind::End;
  writer.FeatureCnt = writer.FeatureI;
  if (pParent != nullptr) {
    for (const TextMenuItem& fixed : SubMenuEndItems) menu->pItems[k++] = fixed;
  } else {
    k += static_cast<int>(std::size(MainMenuEndItems));
  }
  if (k >= kCompactEntryCount) menu->Flags |= kMenuCompact;
  return menu;
}

int InitMainMenu(TextMenu*) {
  JobWriterState& writer = JobWriter();
  if (flMenusBuilt) return 0;
  flMenusBuilt = true;
  writer.features = GetMemOf<Feature>(CountFeatureEntries(pMainGroup) + 2);
  writer.FeatureI = 0;
  writer.FeatureCnt = 0;
  TheFeatureMenus.flHasPageSize = FindPpdItem("PageSize") != nullptr;
  MainMenu.Flags = 0;
  InitAddGroup(nullptr, pMainGroup);
  SetupAscIIParams();
  InitTFMenu(&TFMenu);
  SetMainMenuTitle();
  OfferHelp();
  ReportUnsettled(SettleConstraints(nullptr));
  TextMenuItem& fileType = MainMenu.pItems[TheFeatureMenus.MenuFileType];
  fileType.Default.i = static_cast<int32_t>(writer.job_params.Type);
  fileType.Value.i = fileType.Default.i;
  if (writer.job_params.Type != DocumentType::Postscript) HideStateSelection(&fileType, 0);
  MainDefaults(&MainMenu, nullptr);
  return 0;
}

int ApplyLoadedSettings(TextMenu*) {
  JobWriterState& writer = JobWriter();
  // A stored print-to-file name that was refused must not send the job to
  // the printer instead of the file: the job is cancelled.
  if (SettingsRefusedValueOf(&MainMenu.pItems[TheFeatureMenus.MenuFileName])) {
    std::fputs(kMsgPrintFileRefused, stderr);
    FrontEnd().flCancel = 1;
  }
  // The whole file is in: the constraints are settled once, over every
  // loaded choice, exactly as the menus settle them.
  ReportUnsettled(SettleConstraints(nullptr));
  // A sub-menu starts from its saved choices: they follow the constraints too.
  for (int32_t i = 0; i < writer.FeatureCnt; ++i) {
    Feature& feature = writer.features[i];
    if (!IsNamedChoice(feature) || feature.pMenu == &MainMenu) continue;
    TextMenuItem& entry = EntryOf(feature);
    entry.Default.i = entry.Value.i;
    feature.Selection = entry.Value.i;
  }
  return 0;
}

int ProcessConstraints(TextMenu*, TextMenuItem* pItem) {
  Feature* feature = pItem->pFeature;
  if (feature == nullptr || feature->pItem == nullptr) return 0;
  const ConstraintOutcome outcome = SettleConstraints(feature);
  if (outcome.settled) return 0;
  // No allowed combination holds the new choice: it is taken back and the
  // user is told which pair conflicts, to choose again.
  pItem->Value.i = pItem->PrevValue;
  SettleConstraints(feature);
  SetMenuNotice(SaveStr(kMsgConflictInMenu, outcome.conflict.c_str()));
  return 0;
}

bool StoreChoicesAsSettings(const std::vector<std::pair<std::string, std::string>>& choices, FILE* out) {
  // The values start from the saved ones, as when the menu is run.
  std::vector<int> map(static_cast<size_t>(SelectionMapSizeFor(&MainMenu)));
  InitMenuMap(&MainMenu, map.data(), static_cast<int>(map.size()));
  for (const auto& [keyword, option] : choices) {
    const PpdItem* item = FindPpdItem(keyword.c_str());
    Feature* feature = item != nullptr ? item->pFeature : nullptr;
    int position = 0;
    for (int32_t k = 0; feature != nullptr && k < item->OptionCnt && position == 0; ++k) {
      const char* name = item->pOptions[k].pName;
      if (name != nullptr && strcasecmp(name, option.c_str()) == 0) position = k + 1;
    }
    if (position == 0 || !IsNamedChoice(*feature)) {
      std::fprintf(stderr, kMsgNoSuchChoice, keyword.c_str(), option.c_str());
      return false;
    }
    EntryOf(*feature).Value.i = position - 1;
  }
  // Every group's block is written: which ones the constraints hide is
  // settled when the file is used.
  ClearConstraintMarks();
  // Only the printer's choices: the document's type, its text layout, a
  // print-to-file name and the copy count belong to each request.
  const FeatureMenuState& menus = TheFeatureMenus;
  StoreMenuExcept(&MainMenu, out,
                  {JobWriter().features[menus.Copies].ItemIndex, menus.MenuFileType, menus.MenuTextFileMenu,
                   menus.MenuFileName});
  return std::fflush(out) == 0;
}

int Print(TextMenu*) {
  JobWriterState& writer = JobWriter();
  ReportUnsettled(SettleConstraints(nullptr));
  for (int32_t i = 0; i < writer.FeatureCnt; ++i) {
    Feature& feature = writer.features[i];
    if (feature.FeatureKind == FeatureEntryKind::Choice || feature.FeatureKind == FeatureEntryKind::Copies) {
      feature.Selection = EntryOf(feature).Value.i;
    }
  }
  const char* printFile = MainMenu.pItems[TheFeatureMenus.MenuFileName].Value.pText;
  // A relative name typed at the prompt is the user's (InUserDirectory).
  if (printFile != nullptr && printFile[0] != '\0' && !PrintToFile(InUserDirectory(printFile).c_str()))
    return 0;
  writer.job_params.Type = static_cast<DocumentType>(MainMenu.pItems[TheFeatureMenus.MenuFileType].Value.i);
  if (writer.job_params.Type == DocumentType::PclOther) {
    DropJobStreamContents();
    return 1;
  }
  TakeTextLayout();
  const RequestState& request = Request();
  writer.job_params.NumCopies =
      request.flLpdCopyCnt ? request.CopyCnt : writer.features[TheFeatureMenus.Copies].Selection;
  return 1;
}

int PrintAndExit(TextMenu* pMenu, TextMenuItem*) {
  return Print(pMenu);
}

int Cancel(TextMenu*, TextMenuItem*) {
  FrontEnd().flCancel = 1;
  return 1;
}

// Only the features of the main menu that stand before its first group's
// own features are reset: the walk ends where the table enters a sub-menu.
int MainDefaults(TextMenu* pMenu, TextMenuItem*) {
  JobWriterState& writer = JobWriter();
  for (int32_t i = 0; i < writer.FeatureCnt && writer.features[i].pMenu == &MainMenu; ++i) {
    Feature& feature = writer.features[i];
    if (!IsNamedChoice(feature)) continue;
    TextMenuItem& entry = EntryOf(feature);
    entry.PrevValue = entry.Value.i;
    entry.Value.i = static_cast<PpdItem*>(feature.pItem)->DefaultPos - 1;
    ProcessStateFormat(pMenu, feature.ItemIndex);
  }
  ReportUnsettled(SettleConstraints(nullptr));
  TextMenuItem& fileType = MainMenu.pItems[TheFeatureMenus.MenuFileType];
  fileType.Default.i = static_cast<int32_t>(writer.job_params.Type);
  fileType.Value.i = fileType.Default.i;
  return 1;
}

int SubMenuDefaults(TextMenu* pMenu, TextMenuItem*) {
  JobWriterState& writer = JobWriter();
  for (int32_t i = 0; i < writer.FeatureCnt; ++i) {
    Feature& feature = writer.features[i];
    if (!IsNamedChoice(feature) || feature.pMenu != pMenu) continue;
    TextMenuItem& entry = EntryOf(feature);
    entry.PrevValue = entry.Value.i;
    entry.Value.i = static_cast<PpdItem*>(feature.pItem)->DefaultPos - 1;
  }
  ReportUnsettled(SettleConstraints(nullptr));
  return 1;
}

// While a settings file is loaded, a block's end only takes its values
// over: the constraints are settled once the whole file is in.
int SaveSubMenu(TextMenu* pMenu, TextMenuItem*) {
  JobWriterState& writer = JobWriter();
  if (!SettingsLoading()) ReportUnsettled(SettleConstraints(nullptr));
  for (int32_t i = 0; i < writer.FeatureCnt; ++i) {
    Feature& feature = writer.features[i];
    if (!IsNamedChoice(feature) || feature.pMenu != pMenu) continue;
    TextMenuItem& entry = EntryOf(feature);
    feature.Selection = entry.Value.i;
    entry.Default.i = entry.Value.i;
  }
  return 1;
}

// A cancelled visit changes nothing that the print uses: each choice goes
// back to the one last saved, and the constraints follow it.
int CancelSubMenu(TextMenu* pMenu, TextMenuItem*) {
  JobWriterState& writer = JobWriter();
  for (int32_t i = 0; i < writer.FeatureCnt; ++i) {
    Feature& feature = writer.features[i];
    if (!IsNamedChoice(feature) || feature.pMenu != pMenu) continue;
    TextMenuItem& entry = EntryOf(feature);
    entry.PrevValue = entry.Value.i;
    entry.Value.i = entry.Default.i;
  }
  ReportUnsettled(SettleConstraints(nullptr));
  return 1;
}

FeatureMenuState& FeatureMenus() {
  return TheFeatureMenus;
}

void ResetFeatureMenus() {
  JobWriterState& writer = JobWriter();
  flMenusBuilt = false;
  writer.features = nullptr;
  writer.FeatureCnt = 0;
  writer.FeatureI = 0;
  MainMenu = TextMenu{.TitleStyle = MenuTitleStyle::Centred,
                      .SaveFn = Print,
                      .RefreshFn = InitMainMenu,
                      .LoadedFn = ApplyLoadedSettings};
  TheFeatureMenus.flGenSettings = 0;
  std::memcpy(FileTypeChoices, kFileTypeChoices, sizeof kFileTypeChoices);
  ResetTextOptions();
}

}  // namespace vprint
