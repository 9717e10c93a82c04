// Menu records: preparation, required texts, entry formats and sub-menu
// conditions.
#include "menu/menu.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/pool.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

// Every validation message is followed by this text, and the child then reads the "\n" given as
// its input.
constexpr char kPressReturn[] = "\nPress <Return> to continue ";

struct EntryCase {
  const char* format;
  const char* input;
  // Expected results: 0 accepted, 1 number out of range, 2 wrong text length, 3 invalid character,
  // 4 an excluded entry.
  int result;
  const char* message;  // shown before "Press <Return>", or null for none
};

class ValidateEntryTest : public testing::TestWithParam<EntryCase> {};

TEST_P(ValidateEntryTest, ResultAndMessage) {
  const EntryCase& c = GetParam();
  // ValidateEntry waits for Return after a message, so it runs in a child. The result comes back
  // as the exit status, and stdout is flushed first because _exit skips stdio buffers.
  const test::RunResult run = test::RunInChild(
      [&] {
        const int result = ValidateEntry(c.input, c.format);
        std::fflush(stdout);
        _exit(result);
      },
      "\n");
  EXPECT_EQ(run.status, c.result);
  const std::string expected = c.message ? std::string(c.message) + kPressReturn : "";
  EXPECT_EQ(run.out, expected);
}

// A number is read from the start of the input, so "5 copies" passes as 5. x ranges are
// hexadecimal: "100" is 256 and too large, and the message shows the range in hex. A leading / in
// a text format must match literally.
INSTANTIATE_TEST_SUITE_P(
    Formats, ValidateEntryTest,
    testing::Values(
        EntryCase{"d(1,999)", "0", 1, "This number must be between 1 to 999."},
        EntryCase{"d(1,999)", "1000", 1, "This number must be between 1 to 999."},
        EntryCase{"d(1,999)", "5", 0, nullptr}, EntryCase{"d(1,999)", "5 copies", 0, nullptr},
        EntryCase{"d(1,999)", "abc", 1, "This number must be between 1 to 999."},
        EntryCase{"x(10,255)", "ff", 0, nullptr},
        EntryCase{"x(10,255)", "100", 1, "This number must be between a to ff."},
        EntryCase{"/A(1,255)+-+_+/+.", "/tmp/out.ps", 0, nullptr},
        EntryCase{"/A(1,255)+-+_+/+.", "tmp/out.ps", 3, "Invalid character t\n/ was expected after \"\""},
        EntryCase{"/A(1,255)+-+_+/+.", "/tmp/a b", 3,
                  "Invalid character ' '\nThis text may contain \"abc..zABC..Z012..9-_/.\""},
        EntryCase{"a(1,8)+_", "ab_c", 0, nullptr},
        EntryCase{"a(1,8)+_", "ab1", 3, "Invalid character '1'\nThis text may contain \"abc..zABC..Z_\""},
        EntryCase{"a(1,3)", "abcd", 2, "This text length must be from 1 to 3 characters long."},
        EntryCase{"t(2,4)", "abcde", 2, "This text length must be from 2 to 4 characters long."},
        EntryCase{"f(0,0)", "1.5", 0, nullptr},
        EntryCase{"f(0,0)", "1,5", 3, "Invalid character ','\nThis text may contain \"0123456789.\""},
        EntryCase{"f(0,0)", "", 0, nullptr},
        EntryCase{"f(1,10)", "20", 1, "This number must be between 1 to 10."},
        // A range failure is reported at once, whatever alternatives follow.
        EntryCase{"d(1,5)|t(1,3)", "9", 1, "This number must be between 1 to 5."},
        EntryCase{"d(1,5)|t(1,3)", "3", 0, nullptr},
        // Other failures pass on to the next alternative; the last one reports.
        EntryCase{"ab|cd", "cd", 0, nullptr},
        EntryCase{"ab|cd", "cx", 3, "Invalid character x\nd was expected after \"c\""},
        EntryCase{"t(1,3)|d(1,5)", "abcd", 1, "This number must be between 1 to 5."},
        EntryCase{"!(root)", "root", 4, "Invalid entry \"root\""},
        EntryCase{"!(root)a(1,8)", "bob", 0, nullptr},
        EntryCase{"!(root)a(1,8)", "bob7", 3,
                  "Invalid character '7'\nThis text may contain \"abc..zABC..Z\""},
        EntryCase{"!(root)|a(1,8)", "bob7", 0, nullptr}));

// Entries 0..5; entry 2 is a choice, entry 4 an integer.
struct ConditionMenu {
  // Entries 1 to 4 are integers that the conditions test, entry 5 is the sub-menu whose conditions
  // ValidateMenu reads, and the empty entry ends the table.
  TextMenuItem items[7] = {
      {.pText = "zero"},
      {.pText = "one", .ItemKind = MenuItemKind::Integer},
      {.pText = "two", .ItemKind = MenuItemKind::Integer},
      {.pText = "three", .ItemKind = MenuItemKind::Integer},
      {.pText = "four", .ItemKind = MenuItemKind::Integer},
      {.pText = "five", .ItemKind = MenuItemKind::SubMenu},
      {},
  };
  TextMenu menu{.pTitle = "Conditions", .pItems = items};
  void Set(int index, int value, MenuItemState state = MenuItemState::Normal) {
    items[index].Value.i = value;
    items[index].ItemState = state;
  }
};

TEST(MenuConditionTest, TermsNameEntriesRelativeOrAbsolute) {
  ConditionMenu m;
  m.Set(4, 1);
  // A term is entry.value. A signed entry counts from the current entry, so -1 from 5 and +3 from
  // 1 both name entry 4, while a plain 4 names it absolutely.
  EXPECT_EQ(TestState(&m.menu, "-1.1", 5), 1);
  EXPECT_EQ(TestState(&m.menu, "4.1", 0), 1);
  EXPECT_EQ(TestState(&m.menu, "+3.1", 1), 1);
  EXPECT_EQ(TestState(&m.menu, "-1.2", 5), 0);
  m.Set(4, 1, MenuItemState::Hidden);
  // A matching term on a Hidden entry gives 2 instead of 1.
  EXPECT_EQ(TestState(&m.menu, "-1.1", 5), 2);
  // Terms that name no entry of the table never match.
  EXPECT_EQ(TestState(&m.menu, "+9.0", 5), 0);
  EXPECT_EQ(TestState(&m.menu, "-9.0", 5), 0);
  EXPECT_EQ(TestState(&m.menu, "x", 5), 0);
}

TEST(MenuConditionTest, DisabledSuffixNegationAndOperators) {
  ConditionMenu m;
  m.Set(2, 0);
  // 2.0 holds on the value alone. With the A suffix it fails while the entry is Normal and holds
  // once the entry is Unnumbered. ! negates the term after it.
  EXPECT_EQ(TestStateCondition(&m.menu, "2.0", 5), 1);
  EXPECT_EQ(TestStateCondition(&m.menu, "2.0A", 5), 0);
  EXPECT_EQ(TestStateCondition(&m.menu, "!2.0A", 5), 1);
  m.Set(2, 0, MenuItemState::Unnumbered);
  EXPECT_EQ(TestStateCondition(&m.menu, "2.0A", 5), 1);
  m.Set(2, 1, MenuItemState::Hidden);
  // Entry 2 now has value 1, so 2.0A fails and !2.0 holds.
  EXPECT_EQ(TestStateCondition(&m.menu, "2.0A", 5), 0);
  EXPECT_EQ(TestStateCondition(&m.menu, "!2.0", 5), 1);

  m.Set(1, 1);
  m.Set(2, 0);
  m.Set(3, 7);
  EXPECT_EQ(TestStateCondition(&m.menu, "1.1&2.0", 5), 1);
  EXPECT_EQ(TestStateCondition(&m.menu, "1.1&2.1", 5), 0);
  EXPECT_EQ(TestStateCondition(&m.menu, "1.0|2.0", 5), 1);
  // Left to right with equal precedence: (1.1|2.1)&3.5 does not hold,
  // while 1.1|(2.1&3.5) would.
  EXPECT_EQ(TestStateCondition(&m.menu, "1.1|2.1&3.5", 5), 0);
  EXPECT_EQ(TestStateCondition(&m.menu, "1.1|(2.1&3.5)", 5), 1);
  // 1.1&3.7 holds, so its negation does not.
  EXPECT_EQ(TestStateCondition(&m.menu, "!(1.1&3.7)", 5), 0);
}

TEST(MenuConditionTest, ValidateMenuChoosesTheFirstHoldingCondition) {
  ConditionMenu m;
  TextMenu first{.pTitle = "First"};
  TextMenu second{.pTitle = "Second"};
  TextMenu* subs[] = {&first, &second};
  // There is one space-separated condition per sub-menu in ppMenus, tested in order from entry 5,
  // so -1.1 and -1.2 both look at entry 4.
  m.items[5].pFormat = "-1.1 -1.2";
  m.items[5].Value.ppMenus = subs;
  m.Set(4, 2);
  m.items[5].Value.ppMenus = subs;
  // With entry 4 at 2, only the second condition matches. At 1 the first wins, and at 3 none
  // holds, so there is no sub-menu.
  EXPECT_EQ(ValidateMenu(&m.menu, 5), &second);
  m.items[4].Value.i = 1;
  EXPECT_EQ(ValidateMenu(&m.menu, 5), &first);
  m.items[4].Value.i = 3;
  EXPECT_EQ(ValidateMenu(&m.menu, 5), nullptr);
  m.items[5].ItemState = MenuItemState::Unnumbered;
  m.items[4].Value.i = 1;
  // An Unnumbered sub-menu entry leads nowhere, even when its first condition holds.
  EXPECT_EQ(ValidateMenu(&m.menu, 5), nullptr);

  m.items[5].ItemState = MenuItemState::Normal;
  m.items[5].pFormat = nullptr;
  m.items[5].Value.pMenu = &first;
  // Without pFormat, the single sub-menu in Value.pMenu is taken.
  EXPECT_EQ(ValidateMenu(&m.menu, 5), &first);
  // Only a sub-menu entry leads to a sub-menu.
  EXPECT_EQ(ValidateMenu(&m.menu, 4), nullptr);
}

TEST(InitMenuTest, PreparesValuesAndTheSelectionMap) {
  // An underscore marks an available choice and a leading space an unavailable one, so B cannot be
  // chosen.
  char choices[] = "_A, B,_C";
  TextMenuItem items[] = {
      {.pText = "A heading line"},
      {.pText = "Choice", .ItemKind = MenuItemKind::Choice, .pChoices = choices, .Default = {.i = 1}},
      {.pText = "Name", .ItemKind = MenuItemKind::FreeText, .Default = {.pText = "/tmp/x"}},
      {.pText = "Copies", .ItemKind = MenuItemKind::Integer, .Default = {.i = 3}},
      {.pText = "Margin", .ItemKind = MenuItemKind::Real, .Default = {.f = 0.5f}},
      {.pText = "", .ItemKind = MenuItemKind::Bar},
      {.pText = "~c Cancel", .ItemKind = MenuItemKind::Cancel},
      {},
  };
  TextMenu menu{.pTitle = "Init", .pItems = items};
  items[3].Value.i = 77;
  int map[kMenuSelectionMapSize];
  // 14 is the length of the heading line, the longest label here.
  EXPECT_EQ(InitMenu(&menu, map), 14);
  EXPECT_EQ(map[1], 1);
  EXPECT_EQ(map[2], 2);
  EXPECT_EQ(map[3], 3);
  EXPECT_EQ(map[4], 4);
  // Selection numbers 1 to 4 map to items 1 to 4. The bar at item 5 is skipped, so 5 maps to item
  // 6, and -1 ends the map.
  EXPECT_EQ(map[5], 6);
  EXPECT_EQ(map[6], -1);
  EXPECT_EQ(items[1].ChoiceCnt, 3);
  // The saved choice B is unavailable: the entry moves on to C.
  EXPECT_EQ(items[1].Value.i, 2);
  EXPECT_STREQ(items[2].Value.pText, "/tmp/x");
  // Integer values are reset to their defaults, replacing the 77 set before InitMenu.
  EXPECT_EQ(items[3].Value.i, 3);
  EXPECT_FLOAT_EQ(items[4].Value.f, 0.5f);
  EXPECT_EQ(items[0].TextLen, 14);

  FreeMenu(&menu);
  // FreeMenu clears the free-text value that InitMenu set up.
  EXPECT_EQ(items[2].Value.pText, nullptr);
}

TEST(InitMenuTest, SelectionMapHoldsAtMost98Entries) {
  // 120 action entries and a zeroed terminator, more than the map can hold.
  TextMenuItem items[121] = {};
  for (int i = 0; i < 120; ++i) items[i] = {.pText = "action", .ItemKind = MenuItemKind::Action};
  TextMenu menu{.pTitle = "Many", .pItems = items};
  int map[kMenuSelectionMapSize + 1];
  map[kMenuSelectionMapSize] = 12345;  // a guard after the map
  InitMenu(&menu, map);
  // Selection 98 is the last one mapped, to item 97, and 99 holds the -1 end even though items
  // remain. The guard shows that nothing is written past kMenuSelectionMapSize.
  EXPECT_EQ(map[98], 97);
  EXPECT_EQ(map[99], -1);
  EXPECT_EQ(map[kMenuSelectionMapSize], 12345);
}

TEST(TestNamesTest, RequiredTextsBeforeTheFirstHiddenEntry) {
  TextMenuItem items[] = {
      {.pText = "Queue", .ItemKind = MenuItemKind::RequiredText},
      {.pText = "Spool", .ItemKind = MenuItemKind::RequiredText},
      {},
  };
  TextMenu menu{.pTitle = "Names", .pItems = items};
  char queue[kMenuTextSize] = "lab1";
  char spool[kMenuTextSize] = "";
  items[0].Value.pText = queue;
  items[1].Value.pText = spool;

  // TestNames reports the problem and waits for Return, so it runs in a child. An empty required
  // text makes it return 0.
  const test::RunResult missing = test::RunInChild([&] { _exit(TestNames(&menu) == 0 ? 7 : 8); }, "\n");
  EXPECT_EQ(missing.status, 7);
  EXPECT_EQ(missing.out, "\nAll names must be set before applying setup.\nPress <Return> to continue");

  items[0].ItemState = MenuItemState::Hidden;
  // With the first entry Hidden the check stops there, so the empty spool text no longer matters.
  EXPECT_EQ(TestNames(&menu), 1);
  items[0].ItemState = MenuItemState::Normal;
  std::snprintf(spool, sizeof spool, "/var/spool");
  // With both texts set, the check passes.
  EXPECT_EQ(TestNames(&menu), 1);
}

}  // namespace
}  // namespace vprint
