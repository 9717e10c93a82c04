// Settings files. StoreMenu writes the current values of a menu, then one
// block per sub-menu that its condition leads to; LoadMenu reads them back.
// Loading trusts nothing in the file: an index outside the menu, a block for
// an entry that leads to no sub-menu, or a stored kind that would change how
// an entry keeps its value is skipped, so only the menu's own entries and
// their own kind of value are ever written.
#include "menu/menusettings.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "menu/menu.hpp"
#include "common/pool.hpp"
#include "common/textfile.hpp"

namespace vprint {

namespace {

// How an entry keeps its value; a stored kind may only replace the entry's
// kind within the same class.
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

int32_t ReadNumber(const char* text) {
  const long number = std::strtol(text, nullptr, 10);
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int32_t>(number);
}

void StoreValues(TextMenu* pMenu, FILE* out) {
  for (int i = 0; pMenu->pItems[i].pText != nullptr; ++i) {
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
// included, up to its matching "}".
void SkipBlock() {
  int depth = 1;
  while (depth > 0 && GetFileLine()) {
    if (LineBuf[0] == '}') {
      --depth;
    } else if (OpensBlock(LineBuf)) {
      ++depth;
    }
  }
}

void RunSaveEntry(TextMenu* pMenu) {
  TextMenuItem* save = FindTextMenuItem(pMenu, MenuItemKind::Save);
  if (save != nullptr && save->ActionFn != nullptr) save->ActionFn(pMenu, save);
}

// Takes one "index[value] kind state" line whose value word is given.
void LoadValueLine(TextMenuItem& item, const char* word) {
  const char* bracket = std::strrchr(LineBuf, ']');
  if (bracket == nullptr || bracket[1] == '\0') return;
  int storedKind = 0;
  int state = 0;
  if (std::sscanf(bracket + 1, "%i %i", &storedKind, &state) != 2) return;
  item.ItemState = static_cast<MenuItemState>(state);
  const ValueClass present = ClassOf(KindOf(item));
  switch (present) {
    case ValueClass::Text:
      if (item.Value.pText == nullptr) item.Value.pText = GetMemOf<char>(kMenuTextSize);
      if (item.Value.pText != nullptr) std::snprintf(item.Value.pText, kMenuTextSize, "%s", word);
      break;
    case ValueClass::Number:
      item.Value.i = ReadNumber(word);
      break;
    case ValueClass::Real:
      item.Value.f = std::strtof(word, nullptr);
      break;
    case ValueClass::None:
      return;
  }
  if (storedKind != 0 && ClassOf(storedKind) == present)
    item.ItemKind = static_cast<MenuItemKind>(storedKind);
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
    TextMenu* sub = known ? ValidateMenu(pMenu, index) : nullptr;
    if (sub != nullptr) {
      LoadMenu(sub);
    } else {
      SkipBlock();
    }
    return;
  }
  if (read < 3 || !known) return;
  const size_t length = std::strlen(word);
  if (length > 0 && word[length - 1] == ']') word[length - 1] = '\0';
  LoadValueLine(pMenu->pItems[index], word);
}

}  // namespace

void StoreMenu(TextMenu* pMenu, FILE* out) {
  StoreValues(pMenu, out);
  for (int i = 0; pMenu->pItems[i].pText != nullptr; ++i) {
    if (pMenu->pItems[i].ItemKind != MenuItemKind::SubMenu) continue;
    TextMenu* sub = ValidateMenu(pMenu, i);
    if (sub == nullptr) continue;
    std::fprintf(out, "%i{\n", i);
    StoreMenu(sub, out);
    std::fputs("}\n", out);
  }
}

void LoadMenu(TextMenu* pMenu) {
  flLoadedSettings = 1;
  while (GetFileLine()) {
    if (LineBuf[0] == '}') {
      RunSaveEntry(pMenu);
      return;
    }
    LoadLine(pMenu);
  }
}

}  // namespace vprint
