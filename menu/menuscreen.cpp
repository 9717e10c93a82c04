// The menu dialogue on a plain terminal. Everything the user types arrives
// here first: a selection is only taken when it names an entry that may be
// selected, and typed values pass their entry's format before they are kept.
#include "menu/menuscreen.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "common/paths.hpp"
#include "common/pool.hpp"
#include "common/textfile.hpp"
#include "common/token.hpp"
#include "menu/help.hpp"
#include "menu/menusettings.hpp"
#include "menu/menustate.hpp"

namespace vprint {

namespace {

constexpr char kMsgReadingStdin[] = "reading from standard input";
char* pMenuNotice = nullptr;  // shown under the next title (SetMenuNotice)
FILE* pScreen = stdout;       // where the menu is drawn: the terminal, or a page buffer
long titleEnd = 0;            // offset in pScreen where the title (and notice) ended
constexpr char kMsgReturnToParent[] = "\nDo you want to return to %s menu";
constexpr char kMsgExitProgram[] = "\nDo you want to exit %s";
constexpr char kMsgPressReturn[] = "\nPress <Return> to continue ";
constexpr char kMsgSettingsFileName[] = "Enter the settings file name: ";
constexpr char kSettingsFileFormat[] = "A(1,255)+-+_+/+.";
constexpr char kMsgSettingsStored[] = "settings stored in %s\n";
constexpr char kStoreAndEndFile[] = ".settings";
constexpr char kMsgTextLength[] = "This text length must be from %i to %i characters long.";
constexpr int kQuestionSize = 1024;

int32_t ReadNumber(const char* text) {
  const long number = std::strtol(text, nullptr, 10);
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int32_t>(number);
}

int NextChoice(int32_t value, int32_t count) {
  return static_cast<int>((static_cast<int64_t>(value) + 1) % count);
}

bool IsAvailable(const char* choice) {
  return choice != nullptr && choice[0] != ' ';
}

void PrintBlanks(int count) {
  for (int i = 0; i < count; ++i) std::fputc(' ', pScreen);
}

void PrintTitle(const TextMenu* pMenu, int titleLength) {
  const char* title = pMenu->pTitle != nullptr ? pMenu->pTitle : "";
  switch (pMenu->TitleStyle) {
    case MenuTitleStyle::Plain:
      std::fprintf(pScreen, "\f\n%s:\n\n", title);
      break;
    case MenuTitleStyle::Centred:
      std::fputs("\f\n", pScreen);
      if (titleLength <= kScreenWidth) PrintBlanks((kScreenWidth - titleLength) / 2);
      std::fprintf(pScreen, "%s\n\n", title);
      break;
    case MenuTitleStyle::RightAligned:
      std::fputs("\f\n", pScreen);
      if (titleLength < kScreenWidth) PrintBlanks(kScreenWidth - titleLength);
      std::fprintf(pScreen, "%s\n\n", title);
      break;
    default:
      break;
  }
}

// The screen is cleared by writing the terminal's clear sequence (home,
// erase display) straight to standard output: a clear command's output
// would land in the command runner's pipe. Output that is not a terminal
// (a file, a pipe, a test) gets nothing, and neither does a dumb terminal.
constexpr char kClearSequence[] = "\033[H\033[2J";

void ClearScreen() {
  std::fflush(stdout);
  if (isatty(STDOUT_FILENO) == 0) return;
  const char* term = std::getenv("TERM");
  if (term == nullptr || term[0] == '\0' || std::strcmp(term, "dumb") == 0) return;
  std::fputs(kClearSequence, stdout);
}

// The next redisplay clears the screen (on a terminal only): what an action
// printed stays until the user has read it and pressed Return.
void KeepActionMessages(const TextMenu* pMenu) {
  if (!(pMenu->Flags & kMenuWaitAfterAction) || flExitTextMenu || isatty(STDOUT_FILENO) == 0) return;
  std::fputs(kMsgPressReturn, stdout);
  std::fflush(stdout);
  ReadInputLine();
}

// The value shown after an entry of kinds 9 to 13, behind its dots.
void PrintValue(TextMenuItem* item, int longestLabel) {
  for (int i = item->TextLen; i < longestLabel; ++i) std::fputc('.', pScreen);
  switch (item->ItemKind) {
    case MenuItemKind::Choice:
      item->pChoice = ChoiceAt(item, item->Value.i);
      if (IsAvailable(item->pChoice)) {
        const char* shown = item->pChoice[0] == '_' ? item->pChoice + 1 : item->pChoice;
        std::fprintf(pScreen, " [%i. %s]", item->Value.i + 1, shown);
      } else {
        std::fputs(" [ ]", pScreen);
      }
      break;
    case MenuItemKind::RequiredText:
    case MenuItemKind::FreeText:
      std::fprintf(pScreen, " [%s]", item->Value.pText != nullptr ? item->Value.pText : "");
      break;
    case MenuItemKind::Integer:
      std::fprintf(pScreen, " [%i]", item->Value.i);
      break;
    case MenuItemKind::Real:
      std::fprintf(pScreen, " [%.3f]", static_cast<double>(item->Value.f));
      break;
    default:
      break;
  }
}

// Prints one entry by its kind and state; false when it printed nothing.
bool PrintEntry(TextMenu* pMenu, int index, int number) {
  const TextMenuItem& item = pMenu->pItems[index];
  if (item.ItemKind == MenuItemKind::SubMenu) {
    TextMenu* sub = ValidateMenu(pMenu, index);
    if (sub == nullptr) return false;
    std::fprintf(pScreen, "%2i) %s ", number, sub->pTitle != nullptr ? sub->pTitle : "");
    return true;
  }
  if (item.ItemKind == MenuItemKind::Text) {
    std::fprintf(pScreen, "%s ", item.pText);
    return true;
  }
  switch (item.ItemState) {
    case MenuItemState::Unnumbered:
      std::fprintf(pScreen, "%*s  %s ", 2, " ", item.pText);
      return true;
    case MenuItemState::Normal:
      if (IsLetterEntry(item)) {
        std::fprintf(pScreen, " %c) %s ", item.pText[1], std::strlen(item.pText) > 3 ? item.pText + 3 : "");
      } else {
        std::fprintf(pScreen, "%2i) %s ", number, item.pText);
      }
      return true;
    default:
      return false;
  }
}

bool ShowsValue(const TextMenuItem& item) {
  const int kind = KindOf(item);
  return kind >= static_cast<int>(MenuItemKind::Choice) && kind <= static_cast<int>(MenuItemKind::Real) &&
         item.ItemState != MenuItemState::Hidden;
}

// Number of positions the selection map holds before its -1 (InitMenuMap
// always ends it with one).
int MapCount(const int* pSelectionMap) {
  int count = 0;
  while (pSelectionMap[count + 1] >= 0) ++count;
  return count;
}

// The letter s on a menu that asks for the settings file's name.
// One line that says where the settings went, as an absolute name.
void ReportStored(const std::string& path) {
  std::string shown = path;
  char cwd[kCwdSize];
  if (path[0] != '/' && getcwd(cwd, sizeof cwd) != nullptr) shown = std::string(cwd) + "/" + path;
  std::printf(kMsgSettingsStored, shown.c_str());
  std::fflush(stdout);
}

// A relative name typed at the prompt is taken in the user's directory
// (InUserDirectory).
void StoreSettingsAsked(TextMenu* pMenu) {
  std::fputs(kMsgSettingsFileName, stdout);
  std::fflush(stdout);
  ReadInputLine();
  // An empty answer is the way back: nothing is stored, nothing reported.
  if (LineBuf[0] == '\0') return;
  if (ValidateEntry(LineBuf, kSettingsFileFormat) != kEntryAccepted) return;
  const std::string path = InUserDirectory(LineBuf);
  FILE* out = OpenFile(nullptr, path.c_str(), "wt", kLevelWarning);
  if (out == nullptr) return;
  StoreMenu(pMenu, out);
  if (std::fclose(out) == 0) ReportStored(path);
}

[[noreturn]] void StoreSettingsAndEnd(TextMenu* pMenu) {
  FILE* out = OpenFile(nullptr, kStoreAndEndFile, "wt", kLevelWarning);
  if (out != nullptr) {
    StoreMenu(pMenu, out);
    if (std::fclose(out) == 0) ReportStored(kStoreAndEndFile);
  }
  std::exit(0);
}

int SelectByNumber(TextMenu* pMenu, const int* pSelectionMap, int positions) {
  const int32_t number = ReadNumber(LineBuf);
  if (positions == 0 || number < 1 || number > positions || number > MapCount(pSelectionMap)) return 0;
  const TextMenuItem& item = pMenu->pItems[pSelectionMap[number]];
  if (IsLetterEntry(item) || item.ItemState != MenuItemState::Normal) return 0;
  return number;
}

int SelectByLetter(TextMenu* pMenu, const int* pSelectionMap, int positions, char letter) {
  const int last = std::min(positions, MapCount(pSelectionMap));
  for (int k = 1; k <= last; ++k) {
    const TextMenuItem& item = pMenu->pItems[pSelectionMap[k]];
    if (IsLetterEntry(item) && item.pText[1] == letter) return k;
  }
  return 0;
}

int StepChoice(TextMenu* pMenu, int index, const char* argument) {
  TextMenuItem& item = pMenu->pItems[index];
  const int32_t wanted = argument != nullptr ? ReadNumber(argument) : 0;
  if (wanted >= 1 && wanted <= item.ChoiceCnt) item.Value.i = wanted - 2;
  for (int tries = 0; tries < item.ChoiceCnt; ++tries) {
    item.PrevValue = item.Value.i;
    item.Value.i = NextChoice(item.Value.i, item.ChoiceCnt);
    item.pChoice = ChoiceAt(&item, item.Value.i);
    if (IsAvailable(item.pChoice)) {
      item.SavedValue = -1;
      ProcessStateFormat(pMenu, index);
      return 1;
    }
  }
  item.Value.i = -1;
  item.pChoice = nullptr;
  return 0;
}

int TakeTypedValue(TextMenuItem& item, const char* argument) {
  const char* text = argument;
  if (text == nullptr || text[0] == '\0') {
    std::printf("%s: ", item.pPrompt != nullptr ? item.pPrompt : "");
    std::fflush(stdout);
    ReadInputLine();
    if (LineBuf[0] == '\0') return 0;
    text = LineBuf;
  }
  if (ValidateEntry(text, item.pFormat) != kEntryAccepted) return 0;
  switch (item.ItemKind) {
    case MenuItemKind::RequiredText:
    case MenuItemKind::FreeText:
      // A text buffer holds kMenuTextSize - 1 characters; a longer text is
      // refused rather than cut.
      if (const size_t length = std::strlen(text); length <= kMenuTextSize - 1) {
        if (item.Value.pText == nullptr) item.Value.pText = GetMemOf<char>(kMenuTextSize);
        if (item.Value.pText == nullptr) return 0;
        std::memcpy(item.Value.pText, text, length + 1);
        return 1;
      }
      PostMsg(kMsgTextLength, 0, kMenuTextSize - 1);
      return 0;
    case MenuItemKind::Integer:
      item.Value.i = ReadNumber(text);
      return 1;
    default:
      item.Value.f = std::strtof(text, nullptr);
      return 1;
  }
}

// Position in the choice list of the choice at the 0-based position,
// found the way the token scanner walks the list with "," as delimiter.
char* ChoiceMarker(char* list, int position) {
  char* p = list;
  for (int k = 0;; ++k) {
    while (*p == ',') ++p;
    if (*p == '\0') return nullptr;
    if (k == position) return p;
    while (*p != '\0' && *p != ',') {
      if (*p == '\\' && p[1] != '\0') ++p;
      ++p;
    }
  }
}

void SetChoiceMarker(TextMenuItem* pItem, int position, char marker) {
  if (pItem->pChoices == nullptr || position < 0) return;
  char* start = ChoiceMarker(pItem->pChoices, position);
  if (start != nullptr) *start = marker;
}

// An empty line on a menu that may be left. Returns true when the menu is left.
bool LeaveOnEmptyLine(TextMenu* pMenu, bool changed) {
  if (pMenu->pSavePrompt != nullptr && changed && PromptYN(pMenu->pSavePrompt)) {
    if (!TestNames(pMenu)) return false;
    if (pMenu->SaveFn != nullptr) pMenu->SaveFn(pMenu);
    FreeMenu(pMenu);
    return true;
  }
  if (pMenu->pSavePrompt == nullptr && pMenu->SaveFn != nullptr) pMenu->SaveFn(pMenu);
  const bool leave = pMenu->pParent != nullptr ? PromptYN(kMsgReturnToParent, pMenu->pParent->pTitle)
                                               : PromptYN(kMsgExitProgram, my_name());
  if (leave) {
    FreeMenu(pMenu);
    if (pMenu->pParent == nullptr) {
      std::fputc('\n', stdout);
      std::fflush(stdout);
    }
    return true;
  }
  if (pMenu->RefreshFn != nullptr) pMenu->RefreshFn(pMenu);
  return false;
}

bool LeavesMenu(MenuItemKind kind) {
  return kind == MenuItemKind::Save || kind == MenuItemKind::Cancel || kind == MenuItemKind::Exit;
}

// Loads the settings file; false when it could not be opened (the menu's
// cancel action has then run).
bool LoadSettingsFile(TextMenu* pMenu, const char* settingsPath) {
  if (OpenInputFile(settingsPath, kLevelWarning)) {
    SetSettingsSource(settingsPath);
    LoadMenu(pMenu);
    CloseInputFile();
    return true;
  }
  TextMenuItem* cancel = FindTextMenuItem(pMenu, MenuItemKind::Cancel);
  if (cancel != nullptr && cancel->ActionFn != nullptr) cancel->ActionFn(pMenu, cancel);
  return false;
}

int TitleLength(const TextMenu* pMenu) {
  return pMenu->pTitle != nullptr ? static_cast<int>(std::strcspn(pMenu->pTitle, "\n\r")) : 0;
}

constexpr char kMsgMore[] = "-- more: <Return> shows the next entries, or enter option: ";

// Rows of the terminal on standard output, or kScreenRows when it does not say.
int ScreenRows() {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  return kScreenRows;
}

// Shows the drawn menu a page at a time: each page repeats the title, and
// between pages the user presses Return for more or answers at once (the
// answer is then in LineBuf and *answered is set).
void ShowPages(const std::string& drawn, size_t headerEnd, bool* answered) {
  const std::string header = drawn.substr(0, headerEnd);
  std::vector<std::string> lines;
  size_t start = headerEnd;
  for (size_t end = drawn.find('\n', start); end != std::string::npos; end = drawn.find('\n', start)) {
    lines.push_back(drawn.substr(start, end + 1 - start));
    start = end + 1;
  }
  const std::string prompt = drawn.substr(start);
  const auto rows = static_cast<size_t>(ScreenRows());
  const auto headerLines = static_cast<size_t>(std::count(header.begin(), header.end(), '\n'));
  if (headerLines + lines.size() + 1 <= rows) {
    std::fputs(drawn.c_str(), stdout);
    return;
  }
  const size_t perPage = rows > headerLines + 3 ? rows - headerLines - 2 : 1;
  for (size_t first = 0;; first += perPage) {
    if (first > 0) ClearScreen();
    std::fputs(header.c_str(), stdout);
    const size_t last = std::min(first + perPage, lines.size());
    for (size_t i = first; i < last; ++i) std::fputs(lines[i].c_str(), stdout);
    if (last >= lines.size()) {
      std::fputs(prompt.c_str(), stdout);
      return;
    }
    std::fputs(kMsgMore, stdout);
    std::fflush(stdout);
    ReadAnswerLine();
    if (LineBuf[0] != '\0') {
      *answered = true;
      return;
    }
  }
}

// Draws the menu. A person at a terminal sees a menu longer than the screen
// a page at a time, so that its title and first entries do not scroll away;
// anything else (a pipe, a file, scripted answers) gets it whole, as drawn.
int ShowMenu(TextMenu* pMenu, int longestLabel, int titleLength, bool* answered) {
  *answered = false;
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return PrintMenu(pMenu, longestLabel, titleLength);
  char* buffer = nullptr;
  size_t size = 0;
  FILE* page = open_memstream(&buffer, &size);
  if (page == nullptr) return PrintMenu(pMenu, longestLabel, titleLength);
  pScreen = page;
  titleEnd = 0;
  const int positions = PrintMenu(pMenu, longestLabel, titleLength);
  std::fclose(page);
  pScreen = stdout;
  const std::string drawn(buffer, size);
  std::free(buffer);
  ShowPages(drawn, static_cast<size_t>(std::max(titleEnd, 0L)), answered);
  std::fflush(stdout);
  return positions;
}

}  // namespace

void RunMenu(TextMenu* pMenu, const char* settingsPath, int shown) {
  bool changed = false;
  if (pMenu->RefreshFn != nullptr) pMenu->RefreshFn(pMenu);
  // Sized for the menu as its RefreshFn left it: every entry stays selectable.
  std::vector<int> map(static_cast<size_t>(SelectionMapSizeFor(pMenu)));
  int* selectionMap = map.data();
  const int mapSize = static_cast<int>(map.size());
  int longest = InitMenuMap(pMenu, selectionMap, mapSize);
  if (settingsPath != nullptr) {
    if (!LoadSettingsFile(pMenu, settingsPath)) return;
    // The loaded values may depend on each other (constraints between
    // choices): the menu's owner settles them before they are shown or used.
    if (pMenu->LoadedFn != nullptr) pMenu->LoadedFn(pMenu);
  }
  if (!shown) {
    if (pMenu->SaveFn != nullptr) pMenu->SaveFn(pMenu);
    return;
  }
  const int titleLength = TitleLength(pMenu);
  for (;;) {
    bool answered = false;
    const int positions = ShowMenu(pMenu, longest, titleLength, &answered);
    if (!answered) ReadAnswerLine();
    if (LineBuf[0] == '\0' && !(pMenu->Flags & kMenuEmptyLineStays)) {
      if (LeaveOnEmptyLine(pMenu, changed)) return;
      continue;
    }
    const int selection = FindSelection(pMenu, selectionMap, positions);
    if (selection == 0) continue;
    const int index = selectionMap[selection];
    MenuItemKind kind = pMenu->pItems[index].ItemKind;
    const int result = ProcessSelection(pMenu, index, pOption);
    if (!(pMenu->Flags & kMenuKindBeforeRun)) kind = pMenu->pItems[index].ItemKind;
    if (kind == MenuItemKind::Action) KeepActionMessages(pMenu);
    if (flExitTextMenu || (result && LeavesMenu(kind))) {
      if (!(pMenu->Flags & kMenuKeepBuffers)) FreeMenu(pMenu);
      return;
    }
    if (result && kind == MenuItemKind::Action && (pMenu->Flags & kMenuReinitAfterAction)) {
      longest = InitMenuMap(pMenu, selectionMap, mapSize);
      continue;
    }
    if (result) changed = true;
  }
}

void SetMenuNotice(char* pNotice) {
  PutMem(pMenuNotice);
  pMenuNotice = pNotice;
}

int PrintMenu(TextMenu* pMenu, int longestLabel, int titleLength) {
  ClearScreen();
  PrintTitle(pMenu, titleLength);
  if (pMenuNotice != nullptr) {
    std::fprintf(pScreen, "%s\n\n", pMenuNotice);
    SetMenuNotice(nullptr);
  }
  titleEnd = std::ftell(pScreen);
  int number = 0;
  for (int i = 0; pMenu->pItems[i].pText != nullptr; ++i) {
    TextMenuItem* item = &pMenu->pItems[i];
    if (IsSelectableKind(item->ItemKind)) ++number;
    bool printed = true;
    if (item->ItemKind == MenuItemKind::Bar) {
      item = PrintMenuBarItem(item, KindOf(*item), &i, &number);
    } else {
      printed = PrintEntry(pMenu, i, number);
    }
    if (ShowsValue(*item)) PrintValue(item, longestLabel);
    if (printed && item->ItemState != MenuItemState::Hidden) {
      std::fprintf(pScreen, "\n%s", (pMenu->Flags & kMenuCompact) ? "" : "\n");
    }
  }
  std::fprintf(pScreen, "Enter option%s%s%s: ",
              (pMenu->Flags & (kMenuStoreAsk | kMenuStoreAndEnd)) ? " or s for store settings in a file" : "",
              (pMenu->Flags & kMenuHelp) ? " or h for help" : "",
              (pMenu->Flags & kMenuEmptyLineStays) ? "" : " or <Return> to exit");
  std::fflush(stdout);
  return number;
}

TextMenuItem* PrintMenuBarItem(TextMenuItem* pBar, int /*kind*/, int* pIndex, int* pNumber) {
  int columns = pBar->Value.i != 0 ? pBar->Value.i : 3;
  int width = kScreenWidth / columns;
  int position = 0;
  TextMenuItem* last = pBar;
  for (TextMenuItem* item = pBar + 1; item->pText != nullptr; ++item) {
    ++*pIndex;
    last = item;
    if (item->ItemKind == MenuItemKind::Bar) {
      std::fputc('\n', pScreen);
      columns = item->Value.i != 0 ? item->Value.i : 3;
      width = kScreenWidth / columns;
      position = 0;
      continue;
    }
    const int length = DisplayWidth(item->pText);
    if (length + position > kScreenWidth || (position != 0 && length > width - 5)) {
      std::fputc('\n', pScreen);
      position = 0;
    }
    const int pad = width - 5 - length;
    ++*pNumber;
    if (item->ItemState == MenuItemState::Hidden) continue;
    if (IsLetterEntry(*item)) {
      std::fprintf(pScreen, " %c) %s%*s ", item->pText[1], length > 3 ? item->pText + 3 : "", pad + 2, " ");
    } else {
      std::fprintf(pScreen, "%2i) %s%*s", *pNumber, item->pText, pad < 0 ? 0 : pad, " ");
    }
    if (length > width - columns) {
      std::fputc('\n', pScreen);
      position = 0;
    } else {
      position += width;
    }
  }
  return last;
}

int FindSelection(TextMenu* pMenu, int* pSelectionMap, int positions) {
  char* p = LineBuf;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) ++p;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  pOption = p;
  if (std::isdigit(static_cast<unsigned char>(LineBuf[0])))
    return SelectByNumber(pMenu, pSelectionMap, positions);
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(LineBuf[0])));
  if (letter == 'h' && (pMenu->Flags & kMenuHelp)) {
    if (!RunHelpMenu()) {
      pMenu->Flags &= static_cast<uint16_t>(~kMenuHelp);
      return 0;
    }
  } else if (letter == 's' && (pMenu->Flags & kMenuStoreAsk)) {
    StoreSettingsAsked(pMenu);
    return 0;
  } else if (letter == 's' && (pMenu->Flags & kMenuStoreAndEnd)) {
    StoreSettingsAndEnd(pMenu);
  }
  return SelectByLetter(pMenu, pSelectionMap, positions, letter);
}

int ProcessSelection(TextMenu* pMenu, int index, const char* argument) {
  TextMenuItem& item = pMenu->pItems[index];
  int result = 0;
  switch (item.ItemKind) {
    case MenuItemKind::Save:
      if (!TestNames(pMenu)) return 0;
      [[fallthrough]];
    case MenuItemKind::Cancel:
    case MenuItemKind::Exit:
    case MenuItemKind::Action:
      if (item.ActionFn != nullptr) item.ActionFn(pMenu, &item);
      return 1;
    case MenuItemKind::SubMenu:
      if (TextMenu* sub = ValidateMenu(pMenu, index)) RunMenu(sub, nullptr, 1);
      if (pMenu->RefreshFn != nullptr) pMenu->RefreshFn(pMenu);
      break;
    case MenuItemKind::Choice:
      result = StepChoice(pMenu, index, argument);
      break;
    case MenuItemKind::RequiredText:
    case MenuItemKind::FreeText:
    case MenuItemKind::Integer:
    case MenuItemKind::Real:
      result = TakeTypedValue(item, argument);
      break;
    default:
      break;
  }
  if (item.ActionFn != nullptr) item.ActionFn(pMenu, &item);
  return result;
}

int PromptYN(const char* format, const char* arg1, const char* arg2) {
  char question[kQuestionSize];
  std::snprintf(question, sizeof question, format, arg1 != nullptr ? arg1 : "", arg2 != nullptr ? arg2 : "");
  for (;;) {
    std::printf("%s? [y/n] ", question);
    std::fflush(stdout);
    ReadAnswerLine();
    if (LineBuf[0] == 'y') return 1;
    if (LineBuf[0] == 'n') return 0;
  }
}

void PostMsg(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputs(kMsgPressReturn, stdout);
  std::fflush(stdout);
  ReadInputLine();
}

const char* ChoiceAt(const TextMenuItem* pItem, int32_t position) {
  if (pItem->pChoices == nullptr || position == INT32_MAX) return nullptr;
  return GetTokenN(pItem->pChoices, ",", position + 1);
}

void UpdateStateSelection(TextMenuItem* pItem) {
  pItem->pChoice = ChoiceAt(pItem, pItem->Value.i);
  for (int tries = 0; tries < pItem->ChoiceCnt && pItem->pChoice != nullptr && !IsAvailable(pItem->pChoice);
       ++tries) {
    pItem->PrevValue = pItem->Value.i;
    pItem->Value.i = NextChoice(pItem->Value.i, pItem->ChoiceCnt);
    pItem->pChoice = ChoiceAt(pItem, pItem->Value.i);
  }
}

void HideStateSelection(TextMenuItem* pItem, int position) {
  if (pItem->pChoices == nullptr || position < 0) return;
  SetChoiceMarker(pItem, position, ' ');
  UpdateStateSelection(pItem);
}

void ShowStateSelection(TextMenuItem* pItem, int position) {
  SetChoiceMarker(pItem, position, '_');
}

void MarkStateSelection(TextMenuItem* pItem, int position, bool available) {
  SetChoiceMarker(pItem, position, available ? '_' : ' ');
}

int ReadInputLine() {
  LineBuf[0] = '\0';
  if (std::fgets(LineBuf, kLineBufSize, stdin) == nullptr) {
    LineBuf[0] = '\0';
    return 0;
  }
  size_t length = std::strlen(LineBuf);
  if (length > 0 && LineBuf[length - 1] != '\n') {
    // The rest of an over-long line belongs to it, not to the next answer.
    int c = 0;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
    }
  }
  while (length > 0 && (LineBuf[length - 1] == '\n' || LineBuf[length - 1] == '\r')) LineBuf[--length] = '\0';
  return 1;
}

void ReadAnswerLine() {
  if (!ReadInputLine()) SysError(kMsgReadingStdin);
}

}  // namespace vprint
