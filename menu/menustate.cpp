// State formats of choice entries: each clause tests the entry's current
// choice against a value list and then changes its target entries.
#include "menu/menustate.hpp"

#include <climits>
#include <cstdlib>
#include <string>

#include "menu/menu.hpp"
#include "common/token.hpp"

namespace vprint {

namespace {

constexpr char kStateDelimiters[] = "{,.} ";
// P clauses run other entries' formats; a format that drives itself in a
// circle stops at this depth instead of exhausting the stack.
constexpr int kStateDepthMax = 16;
int StateDepth = 0;  // nesting of ProcessStateFormat through P clauses

int32_t ReadNumber(const char* text) {
  const long number = std::strtol(text, nullptr, 10);
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int32_t>(number);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Runs the target's own format and action with the scanner's position
// kept, so the outer format goes on where it was.
void DriveTarget(TextMenu* pMenu, int target) {
  const char* cursor = TokenCursor();
  const char delimiter = TokenDelimiter();
  ProcessStateFormat(pMenu, target);
  TextMenuItem& item = pMenu->pItems[target];
  if (item.ActionFn != nullptr) item.ActionFn(pMenu, &item);
  SetTokenBuf(cursor);
  SetTokenDelimiter(delimiter);
}

// S: forces the target to value while the test holds and gives the value
// put aside back once it no longer does.
void ForceValue(TextMenuItem& item, bool holds, int32_t value) {
  if (holds) {
    // A repeated run must not put the forced value aside over the user's.
    if (item.Value.i == value) return;
    item.SavedValue = item.Value.i;
    item.Value.i = value;
  } else if (item.SavedValue != -1) {
    item.Value.i = item.SavedValue;
    item.SavedValue = -1;
  }
}

void ApplyClause(TextMenu* pMenu, char command, bool holds, int target, int32_t value) {
  if (target < 0 || target >= CountMenuItems(pMenu)) return;
  TextMenuItem& item = pMenu->pItems[target];
  switch (command) {
    case 'N':
      item.ItemState = holds ? MenuItemState::Unnumbered : MenuItemState::Normal;
      break;
    case 'H':
      item.ItemState = holds ? MenuItemState::Hidden : MenuItemState::Normal;
      break;
    case 'P':
      if (holds) DriveTarget(pMenu, target);
      break;
    case 'S':
      ForceValue(item, holds, value);
      break;
    default:
      break;
  }
}

// The targets of one clause, up to the first ending in "}" or a blank.
// Returns false at the end of the format.
bool RunClauseTargets(TextMenu* pMenu, char command, bool holds) {
  for (;;) {
    const char* token = GetToken(nullptr, kStateDelimiters);
    if (token == nullptr) return false;
    const int target = ReadNumber(token);
    int32_t value = 0;
    if (command == 'S') {
      const char* valueToken = GetToken(nullptr, kStateDelimiters);
      if (valueToken == nullptr) return false;
      value = ReadNumber(valueToken);
    }
    const char delimiter = TokenDelimiter();
    ApplyClause(pMenu, command, holds, target, value);
    if (delimiter == '}' || delimiter == ' ') return true;
  }
}

}  // namespace

void ProcessStateFormat(TextMenu* pMenu, int index) {
  const TextMenuItem& item = pMenu->pItems[index];
  if (item.pFormat == nullptr || item.ItemState != MenuItemState::Normal) return;
  if (StateDepth >= kStateDepthMax) return;
  ++StateDepth;
  for (const char* token = GetToken(item.pFormat, kStateDelimiters); token != nullptr;
       token = GetToken(nullptr, kStateDelimiters)) {
    const char command = token[0];
    const std::string values(token + 1);
    const bool holds = TestFormatState(values.c_str(), item.Value.i) != 0;
    if (!RunClauseTargets(pMenu, command, holds)) break;
  }
  --StateDepth;
}

int TestFormatState(const char* list, int32_t value) {
  if (list == nullptr) return 0;
  const char* p = list;
  while (*p != '\0') {
    if (*p == '*' || ReadNumber(p) == value) return 1;
    while (IsDigit(*p)) ++p;
    while (*p != '\0' && !IsDigit(*p)) ++p;
  }
  return 0;
}

}  // namespace vprint
