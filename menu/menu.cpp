// Menu records: preparation and release of a menu, required texts, entry
// formats and sub-menu conditions.
#include "menu/menu.hpp"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/pool.hpp"
#include "common/token.hpp"
#include "menu/menuscreen.hpp"
#include "menu/menustate.hpp"

namespace vprint {

int flLoadedSettings = 0;
int flExitTextMenu = 0;
char* pOption = nullptr;

namespace {

constexpr char kMsgNamesNotSet[] =
    "\nAll names must be set before applying setup.\nPress <Return> to continue";
constexpr char kMsgNumberRange[] = "This number must be between %i to %i.";
constexpr char kMsgHexRange[] = "This number must be between %x to %x.";
constexpr char kMsgRealCharacter[] = "Invalid character '%c'\nThis text may contain \"0123456789.\"";
constexpr char kMsgTextLength[] = "This text length must be from %i to %i characters long.";
constexpr char kMsgAlnumCharacter[] =
    "Invalid character '%c'\nThis text may contain \"abc..zABC..Z012..9%s\"";
constexpr char kMsgAlphaCharacter[] = "Invalid character '%c'\nThis text may contain \"abc..zABC..Z%s\"";
constexpr char kMsgForbiddenEntry[] = "Invalid entry \"%s\"";
constexpr char kMsgLiteralExpected[] = "Invalid character %c\n%c was expected after \"%.*s\"";

// Saturates a strtol result to the int range, so a typed "99999999999" becomes INT_MAX instead of
// wrapping where long is wider than int.
int ClampToInt(long value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// NaN compares false with everything, so the first test catches NaN as well as values at or above
// INT_MAX; value != value then gives 0 for NaN and INT_MAX otherwise. For example, 3e9 gives
// INT_MAX and -3e9 gives INT_MIN.
int ClampToInt(double value) {
  if (!(value < static_cast<double>(INT_MAX))) return value != value ? 0 : INT_MAX;
  if (value < static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// These are plain ASCII range tests, so the checks below do not depend on the C locale.
bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiHexDigit(char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Counts the tokens GetToken yields when the list is split on commas; a null list gives 0.
int CountChoices(const char* choices) {
  if (choices == nullptr) return 0;
  int count = 0;
  for (const char* token = GetToken(choices, ","); token != nullptr; token = GetToken(nullptr, ",")) ++count;
  return count;
}

// The kMenuTextSize buffer is allocated only when the entry has none, so it is reused across
// InitMenu calls. The default is copied truncated to 255 bytes plus the terminator. If the pool
// gives nothing, Value.pText stays null.
void PrepareTextBuffer(TextMenuItem& item) {
  if (item.Value.pText == nullptr) item.Value.pText = GetMemOf<char>(kMenuTextSize);
  if (item.Value.pText == nullptr) return;
  const char* from = item.Default.pText != nullptr ? item.Default.pText : "";
  std::snprintf(item.Value.pText, kMenuTextSize, "%s", from);
}

// Resets Value from Default for each kind that has a value. For a choice, ChoiceCnt is counted and
// PrevValue is set equal to the new value before the state functions run on it.
void PrepareItem(TextMenu* pMenu, int index) {
  TextMenuItem& item = pMenu->pItems[index];
  switch (item.ItemKind) {
    case MenuItemKind::Choice:
      item.ChoiceCnt = CountChoices(item.pChoices);
      item.Value.i = item.Default.i;
      item.PrevValue = item.Default.i;
      UpdateStateSelection(&item);
      ProcessStateFormat(pMenu, index);
      break;
    case MenuItemKind::RequiredText:
    case MenuItemKind::FreeText:
      PrepareTextBuffer(item);
      break;
    case MenuItemKind::Integer:
      item.Value.i = item.Default.i;
      break;
    case MenuItemKind::Real:
      item.Value.f = item.Default.f;
      break;
    default:
      break;
  }
}

// ---- Entry formats ----------------------------------------------------

// The numbers of an element "(lo,hi)"; next is the format after the
// character that follows hi.
struct Bounds {
  long lo = 0;
  long hi = 0;
  double realLo = 0;
  double realHi = 0;
  const char* next = nullptr;
};

// open points at '(' of an element. For "(1,99)x", strtol reads lo=1 and stops at ','. hi=99 is
// then read and stops at ')'. next is left at "x".
Bounds ReadBounds(const char* open) {
  Bounds bounds;
  char* end = nullptr;
  const char* first = open + 1;
  bounds.lo = ClampToInt(std::strtol(first, &end, 10));
  bounds.realLo = std::strtod(first, nullptr);
  bounds.next = end;
  if (*end == '\0') return bounds;
  const char* second = end + 1;
  bounds.hi = ClampToInt(std::strtol(second, &end, 10));
  char* realEnd = nullptr;
  // hi is parsed again as a real, so "f(0.5,2.5)" gives realHi 2.5 while the integer hi is 2.
  // Whichever parse reached farther decides where the element ends.
  bounds.realHi = std::strtod(second, &realEnd);
  // The element ends after the character following hi.
  const char* afterHi = realEnd > end ? realEnd : end;
  bounds.next = *afterHi != '\0' ? afterHi + 1 : afterHi;
  return bounds;
}

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 5120-byte stack buffer; vsnprintf cuts longer messages.
std::string FormatText(const char* format, ...) {
  char text[kMenuTextSize * 20];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// One check of a typed text against its format, element by element.
class EntryCheck {
 public:
  // The format is a run of elements such as d(lo,hi) and literal characters, with alternatives
  // separated by '|'. input is checked from its start against each alternative in turn.
  EntryCheck(const char* input, const char* format, bool quiet = false)
      : input_(input), in_(input), f_(format), quiet_(quiet) {}

  // A '|' reached in the format means the current alternative matched. Report stops at once.
  // Fallible moves on to the next alternative and reports the latest failure only when none is
  // left. For example, "A(1,8)|d(0,9)" with input "5" fails A on the digit, restarts at d and
  // accepts.
  int Run() {
    while (*f_ != '\0') {
      if (*f_ == '|') return kEntryAccepted;
      const Step step = IsElement() ? CheckElement() : CheckLiteral();
      if (step == Step::Accept) return kEntryAccepted;
      if (step == Step::Report) return Report();
      if (step == Step::Fallible && !NextAlternative()) return Report();
    }
    return kEntryAccepted;
  }

 private:
  // Next continues with the format; Accept ends with the whole input accepted; Report ends with
  // the stored failure; Fallible lets another alternative be tried.
  enum class Step { Next, Accept, Report, Fallible };

  // A letter from the set counts as an element only when '(' follows. Otherwise it is a literal
  // that the typed text must repeat.
  bool IsElement() const { return std::strchr("dxftAa!", *f_) != nullptr && f_[1] == '('; }
  bool AlternativeFollows(const char* from) const { return std::strchr(from, '|') != nullptr; }

  // Starts over with the whole input against the format after the next "|".
  bool NextAlternative() {
    const char* bar = std::strchr(f_, '|');
    if (bar == nullptr) return false;
    f_ = bar + 1;
    in_ = input_;
    return true;
  }

  // result_ and message_ belong to the latest Fail call.
  int Report() {
    if (!quiet_) PostMsg("%s", message_.c_str());
    return result_;
  }

  Step Fail(int result, std::string message, bool fallible) {
    result_ = result;
    message_ = std::move(message);
    return fallible ? Step::Fallible : Step::Report;
  }

  // '!' carries a word instead of numbers. Every other element moves f_ past its bounds before
  // checking, and 'a' falls to the default case.
  Step CheckElement() {
    const char element = *f_;
    if (element == '!') return CheckForbidden();
    const Bounds bounds = ReadBounds(f_ + 1);
    f_ = bounds.next;
    switch (element) {
      case 'd':
        return CheckNumber(bounds, false);
      case 'x':
        return CheckNumber(bounds, true);
      case 'f':
        return CheckReal(bounds);
      case 't':
        return CheckLength(bounds);
      case 'A':
        return CheckCharacters(bounds, true);
      default:
        return CheckCharacters(bounds, false);
    }
  }

  // Reads the number, then skips its digits and one more character. Thus "d(0,255)d(0,255)"
  // accepts "10.20" without a literal for the separator. When hi is 0 no range is checked. An
  // in-range number accepts the whole input at once if any '|' is left in the format.
  Step CheckNumber(const Bounds& bounds, bool hex) {
    const long number =
        hex ? static_cast<long>(std::strtoul(in_, nullptr, 16)) : std::strtol(in_, nullptr, 10);
    while (hex ? IsAsciiHexDigit(*in_) : IsAsciiDigit(*in_)) ++in_;
    if (*in_ != '\0') ++in_;
    if (bounds.hi != 0 && (number < bounds.lo || number > bounds.hi)) {
      const int lo = static_cast<int>(bounds.lo);
      const int hi = static_cast<int>(bounds.hi);
      return Fail(kEntryOutOfRange,
                  hex ? FormatText(kMsgHexRange, lo, hi) : FormatText(kMsgNumberRange, lo, hi), false);
    }
    return AlternativeFollows(f_) ? Step::Accept : Step::Next;
  }

  // Every remaining character must be a digit or '.', so "-1" and "1e3" are rejected before strtod
  // sees them. The range message shows the bounds clamped to int.
  Step CheckReal(const Bounds& bounds) {
    for (const char* p = in_; *p != '\0'; ++p) {
      if (!IsAsciiDigit(*p) && *p != '.')
        return Fail(kEntryBadCharacter, FormatText(kMsgRealCharacter, *p), false);
    }
    const double number = std::strtod(in_, nullptr);
    while (IsAsciiDigit(*in_) || *in_ == '.') ++in_;
    if (*in_ != '\0') ++in_;
    if (bounds.realHi != 0 && (number < bounds.realLo || number > bounds.realHi)) {
      return Fail(kEntryOutOfRange,
                  FormatText(kMsgNumberRange, ClampToInt(bounds.realLo), ClampToInt(bounds.realHi)), false);
    }
    return Step::Next;
  }

  // Measures the whole input in bytes, not the part left after in_. A zero hi disables the check,
  // and a failure here may still be rescued by a later alternative.
  Step CheckLength(const Bounds& bounds) {
    const long length = static_cast<long>(std::strlen(input_));
    if (bounds.hi != 0 && (length < bounds.lo || length > bounds.hi)) {
      return Fail(kEntryBadLength,
                  FormatText(kMsgTextLength, static_cast<int>(bounds.lo), static_cast<int>(bounds.hi)), true);
    }
    return Step::Next;
  }

  // A(lo,hi)+c+c: letters, digits (A only) and the c characters, then the
  // length check of t.
  Step CheckCharacters(const Bounds& bounds, bool digits) {
    std::string extra;
    // Each "+c" pair after the bounds adds one allowed character. For example, "a(1,8)+_+-"
    // accepts letters, '_' and '-' in 1 to 8 bytes.
    while (f_[0] == '+' && f_[1] != '\0') {
      extra += f_[1];
      f_ += 2;
    }
    for (const char* p = in_; *p != '\0'; ++p) {
      const bool allowed =
          IsAsciiLetter(*p) || (digits && IsAsciiDigit(*p)) || extra.find(*p) != std::string::npos;
      if (!allowed) {
        const char* format = digits ? kMsgAlnumCharacter : kMsgAlphaCharacter;
        return Fail(kEntryBadCharacter, FormatText(format, *p, extra.c_str()), true);
      }
    }
    return CheckLength(bounds);
  }

  // !(word): the whole input must not be word.
  Step CheckForbidden() {
    // A missing ')' makes the rest of the format the word. The word is compared with the whole
    // input, wherever the check stands.
    const char* start = f_ + 2;
    const char* close = std::strchr(start, ')');
    const std::string_view word(start,
                                close != nullptr ? static_cast<size_t>(close - start) : std::strlen(start));
    f_ = close != nullptr ? close + 1 : start + word.size();
    if (word == input_) return Fail(kEntryForbidden, FormatText(kMsgForbiddenEntry, input_), false);
    return AlternativeFollows(f_) ? Step::Accept : Step::Next;
  }

  // At the end of the input *in_ is the terminator, so a too-short entry fails here. The message
  // shows the prefix matched so far through "%.*s".
  Step CheckLiteral() {
    const char expected = *f_;
    if (*in_ != expected) {
      const int matched = static_cast<int>(in_ - input_);
      return Fail(kEntryBadCharacter, FormatText(kMsgLiteralExpected, *in_, expected, matched, input_), true);
    }
    ++in_;
    ++f_;
    return Step::Next;
  }

  const char* input_;  // the whole typed text
  const char* in_;     // current position in it
  const char* f_;      // current position in the format
  bool quiet_;         // a rejection is not shown
  int result_ = kEntryAccepted;
  std::string message_;
};

}  // namespace

// Relies on the enum's numeric order: Save (4) and every later kind take a number.
bool IsSelectableKind(MenuItemKind kind) {
  return static_cast<int>(kind) >= static_cast<int>(MenuItemKind::Save);
}

bool IsLetterEntry(const TextMenuItem& item) {
  return item.pText != nullptr && item.pText[0] == '~' && item.pText[1] != '\0';
}

// A null menu or a null item table counts as 0 entries.
int CountMenuItems(const TextMenu* pMenu) {
  int count = 0;
  if (pMenu == nullptr || pMenu->pItems == nullptr) return 0;
  while (pMenu->pItems[count].pText != nullptr) ++count;
  return count;
}

int InitMenu(TextMenu* pMenu, int* pSelectionMap) {
  return InitMenuMap(pMenu, pSelectionMap, kMenuSelectionMapSize);
}

// The two extra slots are slot 0 and the -1 end mark, and the size never drops below
// kMenuSelectionMapSize. For example, 30 entries give 100 and 150 entries give 152.
int SelectionMapSizeFor(const TextMenu* pMenu) {
  const int needed = CountMenuItems(pMenu) + 2;
  return needed > kMenuSelectionMapSize ? needed : kMenuSelectionMapSize;
}

// Decodes UTF-8 by hand. A stray continuation byte, a lead byte from 0xF8 up, or a cut-short
// sequence each count as one column. For example, U+4E2D (three bytes) falls in 0x2E80 to 0xA4CF
// and takes 2 columns.
int DisplayWidth(const char* text) {
  int width = 0;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != '\0';) {
    // Decode one UTF-8 sequence; a byte that starts none counts as itself.
    uint32_t code = *p;
    int length = 1;
    if ((*p & 0xE0) == 0xC0) {
      code = *p & 0x1F;
      length = 2;
    } else if ((*p & 0xF0) == 0xE0) {
      code = *p & 0x0F;
      length = 3;
    } else if ((*p & 0xF8) == 0xF0) {
      code = *p & 0x07;
      length = 4;
    }
    int taken = 1;
    while (taken < length && (p[taken] & 0xC0) == 0x80) code = (code << 6) | (p[taken++] & 0x3F);
    if (taken < length) {  // cut short: one byte, one column
      code = *p;
      taken = 1;
    }
    p += taken;
    // Wide East Asian characters take two columns.
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
    width += wide ? 2 : 1;
  }
  return width;
}

// Unlike CountMenuItems, this needs pMenu and pItems non-null. Every entry is measured and
// prepared, but selectable entries beyond mapSize - 2 get no number. With mapSize 100 at most 98
// positions are filled, and the -1 lands at most at index 99.
int InitMenuMap(TextMenu* pMenu, int* pSelectionMap, int mapSize) {
  int longest = 0;
  int selectable = 0;
  for (int i = 0; pMenu->pItems[i].pText != nullptr; ++i) {
    TextMenuItem& item = pMenu->pItems[i];
    item.TextLen = DisplayWidth(item.pText);
    if (item.TextLen > longest) longest = item.TextLen;
    PrepareItem(pMenu, i);
    if (IsSelectableKind(item.ItemKind) && selectable < mapSize - 2) {
      pSelectionMap[++selectable] = i;
    }
  }
  pSelectionMap[0] = 0;
  pSelectionMap[selectable + 1] = -1;
  return longest;
}

// Only kinds 10 and 11 own pool buffers. The pointer is cleared so the next PrepareTextBuffer
// allocates a fresh one.
void FreeMenu(TextMenu* pMenu) {
  for (TextMenuItem* item = pMenu->pItems; item->pText != nullptr; ++item) {
    if (item->ItemKind != MenuItemKind::RequiredText && item->ItemKind != MenuItemKind::FreeText) continue;
    PutMem(item->Value.pText);
    item->Value.pText = nullptr;
  }
}

// The scan stops at the first hidden entry, so required texts after it are never checked.
// ReadInputLine only waits for the user.
int TestNames(TextMenu* pMenu) {
  for (TextMenuItem* item = pMenu->pItems; item->pText != nullptr; ++item) {
    if (item->ItemState == MenuItemState::Hidden) break;
    if (item->ItemKind != MenuItemKind::RequiredText) continue;
    if (item->Value.pText != nullptr && item->Value.pText[0] != '\0') continue;
    std::fputs(kMsgNamesNotSet, stdout);
    std::fflush(stdout);
    ReadInputLine();
    return 0;
  }
  return 1;
}

TextMenuItem* FindTextMenuItem(TextMenu* pMenu, MenuItemKind kind) {
  for (TextMenuItem* item = pMenu->pItems; item->pText != nullptr; ++item) {
    if (item->ItemKind == kind) return item;
  }
  return nullptr;
}

// A null format accepts anything; a null input is checked as the empty text.
int ValidateEntry(const char* input, const char* format) {
  if (format == nullptr) return kEntryAccepted;
  return EntryCheck(input != nullptr ? input : "", format).Run();
}

int ValidateEntryQuietly(const char* input, const char* format) {
  if (format == nullptr) return kEntryAccepted;
  return EntryCheck(input != nullptr ? input : "", format, true).Run();
}

// ---- Sub-menu conditions ------------------------------------------------

namespace {

// Nesting deeper than this makes the parenthesised group false, and its contents are skipped.
constexpr int kConditionDepthMax = 32;  // nested parentheses followed

// Evaluates a condition from left to right; "&" and "|" have equal
// precedence and parentheses group.
class ConditionCheck {
 public:
  ConditionCheck(TextMenu* pMenu, const char* condition, int index)
      : menu_(pMenu), p_(condition), index_(index) {}

  bool Run() { return Sequence(0); }

 private:
  // Both operands are always evaluated, with no short-circuit. Operators apply in order, so
  // "a|b&c" means (a|b)&c.
  bool Sequence(int depth) {
    bool holds = Unit(depth);
    while (*p_ == '&' || *p_ == '|') {
      const char op = *p_++;
      const bool next = Unit(depth);
      holds = op == '&' ? (holds && next) : (holds || next);
    }
    return holds;
  }

  // Each '!' toggles, so "!!" cancels out.
  bool Unit(int depth) {
    bool negate = false;
    while (*p_ == '!') {
      negate = !negate;
      ++p_;
    }
    bool holds = false;
    if (*p_ == '(') {
      ++p_;
      if (depth < kConditionDepthMax) holds = Sequence(depth + 1);
      while (*p_ != '\0' && *p_ != ')') ++p_;
      if (*p_ == ')') ++p_;
    } else {
      holds = Term();
    }
    return negate ? !holds : holds;
  }

  // [+|-]N.V, optionally followed by A (match on a disabled or hidden entry).
  bool Term() {
    const char* start = p_;
    while (*p_ != '\0' && std::strchr("+-0123456789.", *p_) != nullptr) ++p_;
    const std::string term(start, p_);
    const int match = TestState(menu_, term.c_str(), index_);
    if (*p_ == 'A') {
      ++p_;
      return match == 2;
    }
    return match != 0;
  }

  TextMenu* menu_;
  const char* p_;
  int index_;
};

}  // namespace

// pFormat holds space-separated conditions, and the first one that holds chooses ppMenus[k] at the
// same position. For example, with "0.1 0.2" and entry 0 at value 2, ppMenus[1] is chosen; when
// none holds, the result is null.
TextMenu* ValidateMenu(TextMenu* pMenu, int index) {
  TextMenuItem& item = pMenu->pItems[index];
  if (item.ItemKind != MenuItemKind::SubMenu || item.ItemState != MenuItemState::Normal) return nullptr;
  if (item.pFormat == nullptr) return item.Value.pMenu;
  if (item.Value.ppMenus == nullptr) return nullptr;
  const std::string_view conditions(item.pFormat);
  size_t position = 0;
  for (int k = 0;; ++k) {
    position = conditions.find_first_not_of(' ', position);
    if (position == std::string_view::npos) return nullptr;
    const size_t end = std::min(conditions.find(' ', position), conditions.size());
    const std::string condition(conditions.substr(position, end - position));
    if (TestStateCondition(pMenu, condition.c_str(), index)) return item.Value.ppMenus[k];
    position = end;
  }
}

int TestStateCondition(TextMenu* pMenu, const char* condition, int index) {
  if (condition == nullptr) return 0;
  return ConditionCheck(pMenu, condition, index).Run() ? 1 : 0;
}

// A leading sign makes the entry relative to index. For example, "+1.2" tests entry index+1 for
// value 2, "-1.0" tests index-1 for value 0, and "3.1" tests entry 3. A target outside the menu,
// or a term without both numbers, gives 0.
int TestState(TextMenu* pMenu, const char* term, int index) {
  int entry = 0;
  int value = 0;
  if (term == nullptr || std::sscanf(term, "%d.%d", &entry, &value) != 2) return 0;
  const long target = (term[0] == '+' || term[0] == '-') ? static_cast<long>(index) + entry : entry;
  if (target < 0 || target >= CountMenuItems(pMenu)) return 0;
  const TextMenuItem& item = pMenu->pItems[target];
  if (item.Value.i != value) return 0;
  return item.ItemState == MenuItemState::Normal ? 1 : 2;
}

}  // namespace vprint
