// State formats: value lists and the N, H, P and S clauses.
#include "menu/menustate.hpp"

#include <gtest/gtest.h>

#include "menu/menu.hpp"

namespace vprint {
namespace {

// Values in a list are separated by ";" and "*" matches anything. Numbers compare whole, so "12"
// does not hold for 1. "2-4" holds for 4 but not for 3, so it is not a range. An empty list holds
// for nothing, and so does a null one.
TEST(TestFormatStateTest, ValueLists) {
  struct Case {
    const char* list;
    int32_t value;
    int holds;
  } cases[] = {
      {"1;3", 3, 1}, {"1;3", 2, 0}, {"*", 5, 1},   {"", 0, 0},    {"12", 1, 0},
      {"12", 12, 1}, {"0", 0, 1},   {"2-4", 4, 1}, {"2-4", 3, 0}, {nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TestFormatState(c.list, c.value), c.holds) << (c.list ? c.list : "null") << " " << c.value;
  }
}

// Counts the runs of entry 1's action.
int ActionRuns = 0;
int CountAction(TextMenu*, TextMenuItem*) {
  ++ActionRuns;
  return 0;
}

struct StateMenu {
  TextMenuItem items[6] = {
      {.pText = "driver", .ItemKind = MenuItemKind::Choice},
      {.pText = "one", .ItemKind = MenuItemKind::Choice},
      {.pText = "two", .ItemKind = MenuItemKind::Integer},
      {.pText = "three", .ItemKind = MenuItemKind::Integer},
      {.pText = "four", .ItemKind = MenuItemKind::Integer},
      {},
  };
  TextMenu menu{.pTitle = "State", .pItems = items};
  // Sets the driver entry's choice, then runs entry 0's format, the driver's own.
  void Run(int32_t value) {
    items[0].Value.i = value;
    ProcessStateFormat(&menu, 0);
  }
};

TEST(ProcessStateFormatTest, UnnumberAndHideFollowTheChoice) {
  StateMenu m;
  // While value 1 holds, entries 2 and 3 are Unnumbered. While 2 holds, entry 4 is Hidden. When a
  // clause's test fails, its targets go back to Normal.
  m.items[0].pFormat = "N1{2,3} H2{4}";
  m.Run(1);
  EXPECT_EQ(m.items[2].ItemState, MenuItemState::Unnumbered);
  EXPECT_EQ(m.items[3].ItemState, MenuItemState::Unnumbered);
  EXPECT_EQ(m.items[4].ItemState, MenuItemState::Normal);
  m.Run(2);
  EXPECT_EQ(m.items[2].ItemState, MenuItemState::Normal);
  EXPECT_EQ(m.items[3].ItemState, MenuItemState::Normal);
  EXPECT_EQ(m.items[4].ItemState, MenuItemState::Hidden);

  // A disabled entry's format does not run.
  m.items[0].ItemState = MenuItemState::Unnumbered;
  m.Run(1);
  EXPECT_EQ(m.items[4].ItemState, MenuItemState::Hidden);
}

TEST(ProcessStateFormatTest, SetClauseGivesTheSavedValueBack) {
  StateMenu m;
  // While the driver's value is 1, entry 2 is set to 5 and its old 8 is kept in SavedValue. When
  // the test fails, 8 returns and SavedValue becomes -1.
  m.items[0].pFormat = "S1{2.5}";
  m.items[2].Value.i = 8;
  m.Run(1);
  EXPECT_EQ(m.items[2].Value.i, 5);
  EXPECT_EQ(m.items[2].SavedValue, 8);
  // Running again while the test holds keeps the user's value put aside.
  m.Run(1);
  EXPECT_EQ(m.items[2].SavedValue, 8);
  m.Run(0);
  EXPECT_EQ(m.items[2].Value.i, 8);
  EXPECT_EQ(m.items[2].SavedValue, -1);
  m.Run(0);
  EXPECT_EQ(m.items[2].Value.i, 8);
}

TEST(ProcessStateFormatTest, DriveClauseRunsTheTargetAndGoesOn) {
  StateMenu m;
  ActionRuns = 0;
  // P1{1} runs entry 1's format "H*{2}" and its action, then the N clause is still processed.
  m.items[0].pFormat = "P1{1} N1{3}";
  m.items[1].pFormat = "H*{2}";
  m.items[1].ActionFn = CountAction;
  m.Run(1);
  EXPECT_EQ(m.items[2].ItemState, MenuItemState::Hidden);
  EXPECT_EQ(ActionRuns, 1);
  EXPECT_EQ(m.items[3].ItemState, MenuItemState::Unnumbered);
  m.Run(0);
  EXPECT_EQ(ActionRuns, 1);
  EXPECT_EQ(m.items[3].ItemState, MenuItemState::Normal);
}

TEST(ProcessStateFormatTest, FormatsDrivingEachOtherEndAndTargetsOutsideAreIgnored) {
  StateMenu m;
  // Entries 0 and 1 drive each other, and the run still ends. Targets 9 and -1 lie outside the
  // five entries and change nothing.
  m.items[0].pFormat = "P*{1} H*{9,-1}";
  m.items[1].pFormat = "P*{0}";
  m.Run(0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.items[i].ItemState, MenuItemState::Normal) << i;
}

}  // namespace
}  // namespace vprint
