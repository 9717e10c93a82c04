// Settings files. StoreMenu writes the current values of a menu, then one
// block per sub-menu that its condition leads to; LoadMenu reads them back.
// Loading trusts nothing in the file: an index outside the menu, a block for
// an entry that leads to no sub-menu, or a stored kind that would change how
// an entry keeps its value is skipped, so only the menu's own entries and
// their own kind of value are ever written. Every value is checked against
// its entry (a choice against the entry's choices, a typed value against the
// entry's format, a state against the three states); a value that does not
// fit is reported with the file's name and line, and the entry keeps the
// value it had (its default).
#include "menu/menusettings.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "common/pool.hpp"
#include "common/textfile.hpp"
#include "menu/menu.hpp"

namespace vprint {

namespace {

// How an entry keeps its value.
enum class ValueClass { None, Text, Number, Real };

ValueClass ClassOf(int kind) {
  switch (static_cast<MenuItemKind>(kind)) {
    case MenuItemKind::RequiredText:
    case MenuItemKind::FreeText:
      return ValueClass::Text;
    case MenuItemKind::Choice:
    case MenuItemKind::Integer:
      return ValueClass::Number;
    case MenuItemKind::Real:
      return ValueClass::Real;
    default:
      return ValueClass::None;
  }
}

constexpr char kMsgBadValue[] = "%s[%i]: \"%s\" is not a value of \"%s\"; it keeps its default";
constexpr char kMsgBadLine[] = "%s[%i]: not a setting of this menu";
constexpr char kMsgNotSettingsLine[] = "%s[%i]: not a settings line (index[value] kind state); skipped";
constexpr char kMsgMissingFields[] = "%s[%i]: missing fields (index[value] kind state); skipped";
constexpr char kMsgNulByte[] = "%s[%i]: a NUL byte in the line; skipped";
constexpr char kMsgOverlong[] = "%s[%i]: line longer than %i characters; skipped";
constexpr char kMsgUnclosedBlock[] = "%s[%i]: the block opened here is not closed before the end of the file";
constexpr char kMsgStrayClose[] = "%s[%i]: \"}\" closes no block; ignored";
constexpr char kMsgNoSubMenu[] = "%s[%i]: entry %i leads to no sub-menu of this menu; its block is skipped";
constexpr int kSettingsLineMax = 510;  // characters of one line; stored lines are far shorter

// Where the lines being loaded come from, for the reports: the file named
// by SetSettingsSource, read whole and cut at its line feeds, so that every
// report names the file's own line.
std::string settingsName;                         // the settings file's path
std::vector<std::string> settingsLines;           // its lines, without line feeds
size_t nextSettingsLine = 0;                      // index of the next line to read
bool flSettingsRead = false;                      // the lines come from settingsLines
int32_t settingsLine = 0;                         // line of the latest line read (from 1)
int loadDepth = 0;                                // LoadMenu calls under way (blocks nest)
std::vector<const TextMenuItem*> refusedEntries;  // entries whose stored value the latest load refused

void Report(const char* format, int32_t number = 0) {
  ErrorMsg(kLevelWarning, 0, format, settingsName.c_str(), settingsLine, number);
}

// The next usable line into LineBuf. A line holding a NUL byte or longer
// than any stored line is reported and passed over.
bool ReadSettingsLine() {
  if (!flSettingsRead) {
    // Lines from the input stream alone (no source named): counted as read.
    if (!GetFileLine()) return false;
    ++settingsLine;
    return true;
  }
  while (nextSettingsLine < settingsLines.size()) {
    const std::string& line = settingsLines[nextSettingsLine++];
    settingsLine = static_cast<int32_t>(nextSettingsLine);
    if (line.find('\0') != std::string::npos) {
      Report(kMsgNulByte);
    } else if (line.size() > static_cast<size_t>(kSettingsLineMax)) {
      Report(kMsgOverlong, kSettingsLineMax);
    } else {
      std::memcpy(LineBuf, line.c_str(), line.size() + 1);
      return true;
    }
  }
  return false;
}

void ReportBadValue(const char* word, const TextMenuItem& item) {
  ErrorMsg(kLevelWarning, 0, kMsgBadValue, settingsName.c_str(), settingsLine, word,
           item.pText != nullptr ? item.pText : "");
}

// A whole decimal integer within 32 bits.
bool ReadWholeNumber(const char* text, int32_t* number) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || value > INT_MAX || value < INT_MIN) return false;
  *number = static_cast<int32_t>(value);
  return true;
}

// The number of choices of a choice list ("_a,_b\,c" has two).
int32_t CountChoices(const char* list) {
  if (list == nullptr) return 0;
  int32_t count = 0;
  bool inChoice = false;
  for (const char* p = list; *p != '\0'; ++p) {
    if (*p == ',') {
      inChoice = false;
      continue;
    }
    if (!inChoice) ++count;
    inChoice = true;
    if (*p == '\\' && p[1] != '\0') ++p;
  }
  return count;
}

// True when the stored word is a value the entry can hold.
bool FitsEntry(const TextMenuItem& item, const char* word) {
  int32_t number = 0;
  switch (item.ItemKind) {
    case MenuItemKind::Choice: {
      const int32_t choices = item.ChoiceCnt > 0 ? item.ChoiceCnt : CountChoices(item.pChoices);
      return ReadWholeNumber(word, &number) && number >= 0 && number < choices;
    }
    case MenuItemKind::Integer:
      return ReadWholeNumber(word, &number) && ValidateEntryQuietly(word, item.pFormat) == kEntryAccepted;
    case MenuItemKind::Real: {
      char* end = nullptr;
      const float value = std::strtof(word, &end);
      return end != word && *end == '\0' && std::isfinite(value) &&
             ValidateEntryQuietly(word, item.pFormat) == kEntryAccepted;
    }
    case MenuItemKind::RequiredText:
    case MenuItemKind::FreeText:
      // An empty text is what an entry that was never set stores.
      return word[0] == '\0' || (std::strlen(word) < static_cast<size_t>(kMenuTextSize) &&
                                 ValidateEntryQuietly(word, item.pFormat) == kEntryAccepted);
    default:
      return true;
  }
}

bool IsMenuItemState(int state) {
  return state >= static_cast<int>(MenuItemState::Normal) && state <= static_cast<int>(MenuItemState::Hidden);
}

bool LeftOut(const std::vector<int>* leftOut, int index) {
  return leftOut != nullptr && std::find(leftOut->begin(), leftOut->end(), index) != leftOut->end();
}

void StoreValues(TextMenu* pMenu, FILE* out, const std::vector<int>* leftOut = nullptr) {
  for (int i = 0; pMenu->pItems[i].pText != nullptr; ++i) {
    if (LeftOut(leftOut, i)) continue;
    const TextMenuItem& item = pMenu->pItems[i];
    const int kind = KindOf(item);
    const int state = StateOf(item);
    switch (ClassOf(kind)) {
      case ValueClass::Number:
        std::fprintf(out, "%i[%i] %i %i\n", i, item.Value.i, kind, state);
        break;
      case ValueClass::Text:
        std::fprintf(out, "%i[%s] %i %i\n", i, item.Value.pText != nullptr ? item.Value.pText : "", kind,
                     state);
        break;
      case ValueClass::Real:
        std::fprintf(out, "%i[%.3f] %i %i\n", i, static_cast<double>(item.Value.f), kind, state);
        break;
      case ValueClass::None:
        break;
    }
  }
}

// True for a line "index{" that opens a sub-menu block.
bool OpensBlock(const char* line) {
  int index = 0;
  char mark = '\0';
  return std::sscanf(line, "%d%c", &index, &mark) == 2 && mark == '{';
}

// Passes over a block whose "index{" line was just read, nested blocks
// included, up to its matching "}"; false when the file ends first.
bool SkipBlock() {
  int depth = 1;
  while (depth > 0 && ReadSettingsLine()) {
    if (LineBuf[0] == '}') {
      --depth;
    } else if (OpensBlock(LineBuf)) {
      ++depth;
    }
  }
  return depth == 0;
}

bool LoadBlock(TextMenu* pMenu);

void RunSaveEntry(TextMenu* pMenu) {
  TextMenuItem* save = FindTextMenuItem(pMenu, MenuItemKind::Save);
  if (save != nullptr && save->ActionFn != nullptr) save->ActionFn(pMenu, save);
}

// Takes one "index[value] kind state" line whose value word is given.
void LoadValueLine(TextMenuItem& item, const char* word) {
  const char* bracket = std::strrchr(LineBuf, ']');
  int storedKind = 0;
  int state = 0;
  if (bracket == nullptr || bracket[1] == '\0' ||
      std::sscanf(bracket + 1, "%i %i", &storedKind, &state) != 2) {
    Report(kMsgMissingFields);
    return;
  }
  const ValueClass present = ClassOf(KindOf(item));
  const bool kindFits = storedKind == 0 || storedKind == KindOf(item) || present == ValueClass::None ||
                        (present == ValueClass::Text && ClassOf(storedKind) == ValueClass::Text);
  if (!IsMenuItemState(state) || !kindFits || !FitsEntry(item, word)) {
    ReportBadValue(word, item);
    refusedEntries.push_back(&item);
    return;
  }
  item.ItemState = static_cast<MenuItemState>(state);
  switch (present) {
    case ValueClass::Text:
      if (item.Value.pText == nullptr) item.Value.pText = GetMemOf<char>(kMenuTextSize);
      if (item.Value.pText != nullptr) std::snprintf(item.Value.pText, kMenuTextSize, "%s", word);
      break;
    case ValueClass::Number:
      ReadWholeNumber(word, &item.Value.i);
      break;
    case ValueClass::Real:
      item.Value.f = std::strtof(word, nullptr);
      break;
    case ValueClass::None:
      return;
  }
  // Only a text entry may change its kind (required or not): any other
  // change would make the entry read its value as another type.
  if (storedKind != 0) item.ItemKind = static_cast<MenuItemKind>(storedKind);
}

// The sub-menu a block is loaded into. A printer feature group's entry
// that a constraint hides at the moment still takes its block: which
// entries the constraints hide is settled after the whole file is loaded.
TextMenu* SubMenuToLoad(TextMenu* pMenu, int index) {
  TextMenuItem& item = pMenu->pItems[index];
  if (item.ItemKind != MenuItemKind::SubMenu || item.pFeature == nullptr ||
      item.ItemState != MenuItemState::Hidden)
    return ValidateMenu(pMenu, index);
  item.ItemState = MenuItemState::Normal;
  TextMenu* sub = ValidateMenu(pMenu, index);
  item.ItemState = MenuItemState::Hidden;
  return sub;
}

// One line that is not a block's end: a value line, or a block that is
// loaded into its sub-menu or skipped.
void LoadLine(TextMenu* pMenu) {
  char word[kLineBufSize];
  int index = 0;
  char mark = '\0';
  const int read = std::sscanf(LineBuf, "%d%c%4095s", &index, &mark, word);
  const bool known = read >= 2 && index >= 0 && index < CountMenuItems(pMenu);
  if (read >= 2 && mark == '{') {
    const int32_t opened = settingsLine;
    TextMenu* sub = known ? SubMenuToLoad(pMenu, index) : nullptr;
    if (sub == nullptr) Report(kMsgNoSubMenu, index);
    if (sub != nullptr ? LoadBlock(sub) : SkipBlock()) return;
    settingsLine = opened;
    Report(kMsgUnclosedBlock);
    return;
  }
  if (read < 2) {
    Report(kMsgNotSettingsLine);
    return;
  }
  if (!known) {
    Report(kMsgBadLine);
    return;
  }
  if (read < 3) {
    Report(kMsgMissingFields);
    return;
  }
  const size_t length = std::strlen(word);
  if (length > 0 && word[length - 1] == ']') word[length - 1] = '\0';
  LoadValueLine(pMenu->pItems[index], word);
}

}  // namespace

void StoreMenu(TextMenu* pMenu, FILE* out) {
  StoreMenuExcept(pMenu, out, {});
}

void StoreMenuExcept(TextMenu* pMenu, FILE* out, const std::vector<int>& leftOut) {
  StoreValues(pMenu, out, &leftOut);
  for (int i = 0; pMenu->pItems[i].pText != nullptr; ++i) {
    if (pMenu->pItems[i].ItemKind != MenuItemKind::SubMenu || LeftOut(&leftOut, i)) continue;
    TextMenu* sub = ValidateMenu(pMenu, i);
    if (sub == nullptr) continue;
    std::fprintf(out, "%i{\n", i);
    StoreMenu(sub, out);
    std::fputs("}\n", out);
  }
}

void SetSettingsSource(const char* path) {
  settingsName = path != nullptr ? path : "";
  settingsLine = 0;
  settingsLines.clear();
  nextSettingsLine = 0;
  flSettingsRead = false;
  FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (file == nullptr) return;
  std::string text;
  char block[4096];
  for (size_t got = 0; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
  std::fclose(file);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    settingsLines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  flSettingsRead = true;
}

bool SettingsLoading() {
  return loadDepth > 0;
}

namespace {

// A sub-menu's block up to its "}", which runs the sub-menu's save entry;
// false when the file ends first.
bool LoadBlock(TextMenu* pMenu) {
  ++loadDepth;
  bool closed = false;
  while (!closed && ReadSettingsLine()) {
    if (LineBuf[0] == '}') {
      RunSaveEntry(pMenu);
      closed = true;
    } else {
      LoadLine(pMenu);
    }
  }
  --loadDepth;
  return closed;
}

}  // namespace

bool SettingsRefusedValueOf(const TextMenuItem* pItem) {
  return std::find(refusedEntries.begin(), refusedEntries.end(), pItem) != refusedEntries.end();
}

void LoadMenu(TextMenu* pMenu) {
  flLoadedSettings = 1;
  refusedEntries.clear();
  ++loadDepth;
  while (ReadSettingsLine()) {
    if (LineBuf[0] == '}') {
      Report(kMsgStrayClose);
    } else {
      LoadLine(pMenu);
    }
  }
  --loadDepth;
  // The named file is used up: a later load names its own.
  settingsLines.clear();
  flSettingsRead = false;
}

}  // namespace vprint
