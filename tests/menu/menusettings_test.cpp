// Settings files: storing a menu with its sub-menu blocks and loading it
// back, and lines that name nothing the menu has.
#include "menu/menusettings.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/errors.hpp"
#include "common/textfile.hpp"
#include "menu/menu.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

// Counters for the Save entries' actions, one per menu. The SettingsMenus constructor zeroes all
// three, so each test reads counts for its own fixture only.
int SubSaves = 0;
int TextOptionSaves = 0;
int MainSaves = 0;
// Used as the group sub-menu's Save action. A test sees 1 here after one closed "4{ ... }" block
// has loaded.
int CountSub(TextMenu*, TextMenuItem*) {
  return ++SubSaves;
}
int CountTextOptions(TextMenu*, TextMenuItem*) {
  return ++TextOptionSaves;
}
int CountMain(TextMenu*, TextMenuItem*) {
  return ++MainSaves;
}

// A main menu with a group sub-menu and a sub-menu that exists while
// Orientation is Landscape.
class SettingsMenus {
 public:
  // Counters are reset before Prepare, so a count seen by a test comes only from its own loads.
  SettingsMenus() {
    SubSaves = TextOptionSaves = MainSaves = 0;
    Prepare();
  }
  ~SettingsMenus() {
    FreeMenu(&main);
    FreeMenu(&group);
  }
  // InitMenu runs on all three menus with the one shared selection map. It gives each entry its
  // Default, which the first Store shows: copies 3, margin 0.500, lab1. Tests call it again to
  // reset values before a Load.
  void Prepare() {
    InitMenu(&main, map);
    InitMenu(&group, map);
    InitMenu(&textOptions, map);
  }
  // StoreMenu writes to an anonymous temporary file. The file is rewound and read back byte by
  // byte, so the exact stored text can be compared; fclose removes it.
  std::string Store() {
    FILE* out = std::tmpfile();
    StoreMenu(&main, out);
    std::rewind(out);
    std::string text;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) text += static_cast<char>(c);
    std::fclose(out);
    return text;
  }
  // The settings path given to SetSettingsSource is the name that warnings print as
  // "settings[line]". A failed ASSERT here returns from Load only, not from the calling test.
  void Load(const std::string& text) {
    test::TempDir dir;
    test::WriteFile(dir / "settings", text);
    ASSERT_EQ(OpenInputFile((dir / "settings").c_str(), kLevelQuiet), 1);
    SetSettingsSource((dir / "settings").c_str());
    LoadMenu(&main);
    CloseInputFile();
  }

  // Three choices with default index 2, stored as "1[2] 9 0".
  char groupChoices[16] = "_a,_b,_c";
  TextMenuItem groupItems[4] = {
      {.pText = "Name", .ItemKind = MenuItemKind::RequiredText, .Default = {.pText = "lab1"}},
      {.pText = "Pick", .ItemKind = MenuItemKind::Choice, .pChoices = groupChoices, .Default = {.i = 2}},
      {.pText = "~s Okay / save settings", .ItemKind = MenuItemKind::Save, .ActionFn = CountSub},
      {},
  };
  // The Save entry and the empty terminating entry get no lines in the stored block, which holds
  // only indices 0 and 1.
  TextMenu group{.pTitle = "Group", .pItems = groupItems};
  TextMenuItem textItems[3] = {
      {.pText = "Tab", .ItemKind = MenuItemKind::Integer, .Default = {.i = 8}},
      {.pText = "~s Okay / save settings", .ItemKind = MenuItemKind::Save, .ActionFn = CountTextOptions},
      {},
  };
  TextMenu textOptions{.pTitle = "Text File Options Menu", .pItems = textItems};
  // The Text entry reaches textOptions through this list. The tests show its block is stored and
  // loaded only while entry 0 (Orientation) has value 1.
  TextMenu* conditional[1] = {&textOptions};
  char orientations[24] = "_Portrait,_Landscape";
  // Entries 0 to 5 are stored. The Save entry and "A line", whose kind is left unset and reads
  // back as Text, produce no lines.
  TextMenuItem mainItems[9] = {
      {.pText = "Orientation",
       .ItemKind = MenuItemKind::Choice,
       .pChoices = orientations,
       .Default = {.i = 1}},
      {.pText = "Print to file", .ItemKind = MenuItemKind::FreeText, .Default = {.pText = "/tmp/out.ps"}},
      {.pText = "Copies", .ItemKind = MenuItemKind::Integer, .Default = {.i = 3}},
      {.pText = "Margin", .ItemKind = MenuItemKind::Real, .Default = {.f = 0.5f}},
      {.pText = "Group", .ItemKind = MenuItemKind::SubMenu, .Value = {.pMenu = &group}},
      {.pText = "Text",
       .ItemKind = MenuItemKind::SubMenu,
       .Value = {.ppMenus = conditional},
       .pFormat = "-5.1"},
      {.pText = "~p Print and exit", .ItemKind = MenuItemKind::Save, .ActionFn = CountMain},
      {.pText = "A line"},
      {},
  };
  TextMenu main{.pTitle = "Main", .pItems = mainItems};
  int map[kMenuSelectionMapSize];
};

constexpr char kStored[] =
    "0[1] 9 0\n1[/tmp/out.ps] 11 0\n2[3] 12 0\n3[0.500] 13 0\n"
    "4{\n0[lab1] 10 0\n1[2] 9 0\n}\n"
    "5{\n0[8] 12 0\n}\n";

TEST(StoreMenuTest, ValuesThenOneBlockPerReachableSubMenu) {
  SettingsMenus m;
  EXPECT_EQ(m.Store(), kStored);
  // Portrait: the text options sub-menu is not reachable and has no block.
  m.mainItems[0].Value.i = 0;
  m.mainItems[3].Value.f = 0.25f;
  EXPECT_EQ(m.Store(),
            "0[0] 9 0\n1[/tmp/out.ps] 11 0\n2[3] 12 0\n3[0.250] 13 0\n"
            "4{\n0[lab1] 10 0\n1[2] 9 0\n}\n");
}

// State 1 loads as Unnumbered and state 2 as Hidden. Each closed block runs its sub-menu's Save
// action once.
TEST(LoadMenuTest, RestoresEveryKindAndRunsEachBlocksSaveEntry) {
  SettingsMenus m;
  m.Load(
      "0[1] 9 0\n1[/tmp/x] 11 1\n2[42] 12 0\n3[1.250] 13 0\n"
      "4{\n0[queue2] 10 0\n1[0] 9 2\n}\n"
      "5{\n0[4] 12 0\n}\n");
  EXPECT_EQ(flLoadedSettings, 1);
  EXPECT_EQ(m.mainItems[0].Value.i, 1);
  EXPECT_STREQ(m.mainItems[1].Value.pText, "/tmp/x");
  EXPECT_EQ(m.mainItems[1].ItemState, MenuItemState::Unnumbered);
  EXPECT_EQ(m.mainItems[2].Value.i, 42);
  EXPECT_FLOAT_EQ(m.mainItems[3].Value.f, 1.25f);
  EXPECT_STREQ(m.groupItems[0].Value.pText, "queue2");
  EXPECT_EQ(m.groupItems[1].Value.i, 0);
  EXPECT_EQ(m.groupItems[1].ItemState, MenuItemState::Hidden);
  EXPECT_EQ(m.textItems[0].Value.i, 4);
  EXPECT_EQ(SubSaves, 1);
  EXPECT_EQ(TextOptionSaves, 1);
  // The end of the file leaves the top-level values as loaded, unsaved.
  EXPECT_EQ(MainSaves, 0);
}

TEST(LoadMenuTest, StoredFileLoadsBackToTheSameSettings) {
  SettingsMenus m;
  m.mainItems[2].Value.i = 17;
  const std::string stored = m.Store();
  // Prepare puts copies back to 3, so the 17 seen after Load can only have come from the stored
  // text.
  m.Prepare();
  m.Load(stored);
  EXPECT_EQ(m.mainItems[2].Value.i, 17);
  EXPECT_EQ(m.Store(), stored);
}

TEST(LoadMenuTest, TextsComeBackCutAtABlankAndTooLongOnesAreRefused) {
  SettingsMenus m;
  // The text is cut at its first blank, so "a b" becomes "a". The 300-character text that follows
  // is refused and "a" stays, since nothing resets the fixture between the two loads.
  m.Load("1[a b] 11 0\n");
  EXPECT_STREQ(m.mainItems[1].Value.pText, "a");
  m.Load("1[" + std::string(300, 'x') + "] 11 0\n");
  EXPECT_STREQ(m.mainItems[1].Value.pText, "a");
}

TEST(LoadMenuTest, LinesForNothingInTheMenuChangeNothing) {
  SettingsMenus m;
  // Indices 99 and -1 name no entry. The block on entry 2, an integer, is passed over together
  // with its nested block. The three "2[" lines lack pieces. The copies value therefore stays 3
  // until valid lines arrive.
  m.Load(
      "99[5] 12 0\n-1[5] 12 0\n"
      "2{\n0[x] 10 0\n1{\n}\n}\n"  // an integer entry leads to no sub-menu
      "2[abc\n2[7]\n2[7] x\n"      // no "]", nothing after it, no kind and state
      "7[5] 12 1\n"                // a text line without a value takes only its state
      "3[2.5] 13 0\n");
  EXPECT_EQ(m.mainItems[2].Value.i, 3);
  EXPECT_EQ(m.mainItems[7].ItemState, MenuItemState::Unnumbered);
  EXPECT_EQ(m.mainItems[7].ItemKind, MenuItemKind::Text);
  EXPECT_FLOAT_EQ(m.mainItems[3].Value.f, 2.5f);
  EXPECT_EQ(SubSaves, 0);

  // Orientation Portrait: the text options block is skipped whole.
  m.Load("0[0] 9 0\n5{\n0[4] 12 0\n}\n2[9] 12 0\n");
  EXPECT_EQ(m.textItems[0].Value.i, 8);
  EXPECT_EQ(m.mainItems[2].Value.i, 9);
  EXPECT_EQ(TextOptionSaves, 0);
}

// Each line that cannot be taken is reported with the file's own line
// number, and the lines after it are still read.
TEST(LoadMenuTest, EveryMalformedLineIsReportedWithItsOwnLine) {
  SettingsMenus m;
  const std::string text = "2[4] 12 0\n"
                           "garbage\n"
                           "2[7]\n"
                           "1[a" + std::string(1, '\0') + "b] 11 0\n" +
                           std::string(600, '7') + "\n"
                           "2[9] 12 0\n"
                           "}\n"
                           "\n"
                           "4{\n"
                           "1[0] 9 0\n";
  test::TempDir dir;
  const std::string path = dir / "settings";
  test::WriteFile(path, text);
  ASSERT_EQ(OpenInputFile(path.c_str(), kLevelQuiet), 1);
  SetSettingsSource(path.c_str());
  testing::internal::CaptureStderr();
  LoadMenu(&m.main);
  CloseInputFile();
  const std::string err = testing::internal::GetCapturedStderr();
  // Builds one expected warning, "WARNING: <path>[<line>]: <text>".
  auto at = [&path](int line, const std::string& what) {
    return "WARNING: " + path + "[" + std::to_string(line) + "]: " + what + "\n";
  };
  EXPECT_EQ(err, at(2, "not a settings line (index[value] kind state); skipped") +
                     at(3, "missing fields (index[value] kind state); skipped") +
                     at(4, "a NUL byte in the line; skipped") +
                     at(5, "line longer than 510 characters; skipped") + at(7, "\"}\" closes no block; ignored") +
                     at(8, "not a settings line (index[value] kind state); skipped") +
                     at(9, "the block opened here is not closed before the end of the file"));
  EXPECT_EQ(m.mainItems[2].Value.i, 9) << "line 6 is read after the skipped ones";
  EXPECT_EQ(m.groupItems[1].Value.i, 0) << "the unclosed block's lines are taken";
  EXPECT_STREQ(m.mainItems[1].Value.pText, "/tmp/out.ps");
}

TEST(LoadMenuTest, StoredKindReplacesOnlyATextKind) {
  SettingsMenus m;
  m.Load("1[12] 12 0\n2[1] 9 0\n3[1] 11 0\n");
  EXPECT_EQ(m.mainItems[1].ItemKind, MenuItemKind::FreeText);
  EXPECT_STREQ(m.mainItems[1].Value.pText, "/tmp/out.ps");
  EXPECT_EQ(m.mainItems[2].ItemKind, MenuItemKind::Integer);
  EXPECT_EQ(m.mainItems[2].Value.i, 3);
  EXPECT_EQ(m.mainItems[3].ItemKind, MenuItemKind::Real);
  // FreeText does take RequiredText, since both are text kinds.
  m.Load("1[x] 10 0\n");
  EXPECT_EQ(m.mainItems[1].ItemKind, MenuItemKind::RequiredText);
}

// Hostile values: each is reported with the file and its line, and the
// entry keeps the value it had.
TEST(LoadMenuTest, ValuesOutsideTheirEntryAreReportedAndTheEntryKeepsItsDefault) {
  struct Case {
    const char* line;
    int entry;
  };
  const Case cases[] = {
      {"0[2] 9 0", 0},     {"0[100000000] 9 0", 0}, {"0[-1] 9 0", 0},
      {"0[1x] 9 0", 0},    {"0[1] 9 7", 0},         {"3[-1.000] 13 0", 3},
      {"3[1e40] 13 0", 3}, {"3[nan] 13 0", 3},      {"2[99999999999] 12 0", 2},
      {"2[5] 12 -1", 2},
  };
  for (const Case& c : cases) {
    SettingsMenus m;
    m.mainItems[3].pFormat = "f(0,0)";  // the margins' format: digits and dots
    // The copy is taken before the Load, so value and state can be compared after it. Value.i
    // compares the union's int view, also for the Real entry.
    const TextMenuItem before = m.mainItems[c.entry];
    testing::internal::CaptureStderr();
    m.Load(std::string("2[3] 12 0\n") + c.line + "\n");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARNING: "), std::string::npos) << c.line;
    EXPECT_NE(err.find("settings[2]: "), std::string::npos) << c.line << err;
    EXPECT_EQ(m.mainItems[c.entry].Value.i, before.Value.i) << c.line;
    EXPECT_EQ(m.mainItems[c.entry].ItemState, before.ItemState) << c.line;
  }
}

TEST(LoadMenuTest, TypedValuesAreCheckedAgainstTheEntryFormat) {
  SettingsMenus m;
  m.mainItems[2].pFormat = "d(1,999)";
  m.mainItems[1].pFormat = "/A(1,255)+-+_+/+.";
  m.Prepare();
  // The tests show 0, -3 and 1000 fall outside the integer format. "out;rm" and the relative
  // "rel/x" fail the path format.
  for (const char* line : {"2[0] 12 0", "2[-3] 12 0", "2[1000] 12 0", "1[out;rm] 11 0", "1[rel/x] 11 0"}) {
    testing::internal::CaptureStderr();
    m.Load(std::string(line) + "\n");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("keeps its default"), std::string::npos) << line;
  }
  EXPECT_EQ(m.mainItems[2].Value.i, 3);
  EXPECT_STREQ(m.mainItems[1].Value.pText, "/tmp/out.ps");
  // The last line for entry 1 wins: after "/home/a/x.ps" is accepted, the empty text "[]" replaces
  // it.
  m.Load("2[999] 12 0\n1[/home/a/x.ps] 11 0\n1[] 11 0\n");
  EXPECT_EQ(m.mainItems[2].Value.i, 999);
  EXPECT_STREQ(m.mainItems[1].Value.pText, "");
}

}  // namespace
}  // namespace vprint
