// The menu on the terminal: exact screens, selections, typed values, the
// questions on leaving, and the settings letter s. Menus run in a child
// process whose standard input and output the test holds.
#include "menu/menuscreen.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "menu/menu.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

std::string Blanks(int count) {
  return std::string(count, ' ');
}

// The prompt shown when no help, store or empty-line flag is set.
constexpr char kExitPrompt[] = "Enter option or <Return> to exit: ";

// Runs body with the stand-in clear command resolved and the program
// named "menutest".
test::RunResult RunMenuChild(const std::function<void()>& body, const std::string& input) {
  // The menu runs in a child so that its reads and its process exit stay apart from the test. PATH
  // gets the fixture directory first, before InitSysCmdList runs, and the name appears in the exit
  // question and in error text.
  return test::RunInChild(
      [&] {
        const std::string path = test::FixturePath("menu/bin") + ":" + std::getenv("PATH");
        setenv("PATH", path.c_str(), 1);
        InitSysCmdList();
        SetMyName("menutest");
        body();
      },
      input);
}

// Prints one screen without reading input. InitMenu gives the width that the value column aligns
// to, and the title's first-line length is passed for positioning.
test::RunResult PrintOnly(TextMenu* menu) {
  return RunMenuChild(
      [menu] {
        int map[kMenuSelectionMapSize];
        const int longest = InitMenu(menu, map);
        const std::string title = menu->pTitle;
        PrintMenu(menu, longest,
                  static_cast<int>(title.find('\n') == std::string::npos ? title.size() : title.find('\n')));
      },
      "");
}

// Echoes the chosen entry's full label, "~d" prefix included, so the output shows which action
// ran.
int Said(TextMenu*, TextMenuItem* item) {
  std::printf("<%s>", item->pText);
  return 0;
}

TEST(PrintMenuTest, TitleStyles) {
  TextMenuItem items[] = {{.pText = "Go", .ItemKind = MenuItemKind::Action}, {}};
  TextMenu menu{.pTitle = "Plain title", .pItems = items};
  const std::string entries = " 1) Go \n\n";
  // The default style shows the title followed by a colon, then each entry and a blank line.
  EXPECT_EQ(PrintOnly(&menu).out, "\f\nPlain title:\n\n" + entries + kExitPrompt);

  const std::string thirty(30, 'T');
  menu.pTitle = thirty.c_str();
  menu.TitleStyle = MenuTitleStyle::Centred;
  // Centred on 80 columns: (80 - 30) / 2 = 25 blanks. An 81-character title gets none.
  EXPECT_EQ(PrintOnly(&menu).out, "\f\n" + Blanks(25) + thirty + "\n\n" + entries + kExitPrompt);
  const std::string wide(81, 'W');
  menu.pTitle = wide.c_str();
  EXPECT_EQ(PrintOnly(&menu).out, "\f\n" + wide + "\n\n" + entries + kExitPrompt);

  // Only the first line counts for the position.
  const std::string twoLines = thirty + "\nsecond line";
  menu.pTitle = twoLines.c_str();
  menu.TitleStyle = MenuTitleStyle::RightAligned;
  // Right-aligned: 80 - 30 = 50 blanks, taken from the first line alone, with the second line
  // printed after it unpadded.
  EXPECT_EQ(PrintOnly(&menu).out, "\f\n" + Blanks(50) + twoLines + "\n\n" + entries + kExitPrompt);
  menu.pTitle = wide.c_str();
  EXPECT_EQ(PrintOnly(&menu).out, "\f\n" + wide + "\n\n" + entries + kExitPrompt);

  // A style outside the enumeration prints neither the form feed nor the title, only the entries
  // and the prompt.
  menu.TitleStyle = static_cast<MenuTitleStyle>(7);
  EXPECT_EQ(PrintOnly(&menu).out, entries + kExitPrompt);
}

TEST(PrintMenuTest, EntriesValuesStatesAndPrompt) {
  char choices[] = "_Portrait, Landscape";
  TextMenuItem items[] = {
      {.pText = "Pick what you need"},
      {.pText = "Orientation", .ItemKind = MenuItemKind::Choice, .pChoices = choices},
      {.pText = "File", .ItemKind = MenuItemKind::FreeText, .Default = {.pText = "/tmp/a"}},
      {.pText = "Copies", .ItemKind = MenuItemKind::Integer, .Default = {.i = 2}},
      {.pText = "Margin", .ItemKind = MenuItemKind::Real, .Default = {.f = 0.5f}},
      {.pText = "Gone", .ItemKind = MenuItemKind::Action, .ItemState = MenuItemState::Hidden},
      {.pText = "Shown only", .ItemKind = MenuItemKind::Action, .ItemState = MenuItemState::Unnumbered},
      {.pText = "~d Default Settings", .ItemKind = MenuItemKind::Action},
      {},
  };
  // Compact keeps one entry per line with no blank lines, and the help and store-ask flags add
  // their phrases to the prompt.
  TextMenu menu{.pTitle = "Values", .pItems = items, .Flags = kMenuCompact | kMenuHelp | kMenuStoreAsk};
  // Values start two columns after the longest label, "~d Default Settings" at 19, so Orientation
  // gets a space, 8 dots and a space to reach 21. Choices show a 1-based index and a name, and
  // reals show three decimals. The Hidden entry is left out, and the Unnumbered one prints
  // indented without a number.
  EXPECT_EQ(PrintOnly(&menu).out,
            "\f\nValues:\n\n"
            "Pick what you need \n"
            " 1) Orientation ........ [1. Portrait]\n"
            " 2) File ............... [/tmp/a]\n"
            " 3) Copies ............. [2]\n"
            " 4) Margin ............. [0.500]\n"
            "    Shown only \n"
            " d) Default Settings \n"
            "Enter option or s for store settings in a file or h for help or <Return> to exit: ");

  // A choice with nothing available shows an empty value.
  choices[0] = ' ';
  // With both choices unavailable the value is blank. The empty-line flag drops "<Return> to
  // exit", and store-and-end offers s.
  menu.Flags = kMenuCompact | kMenuEmptyLineStays | kMenuStoreAndEnd;
  const std::string out = PrintOnly(&menu).out;
  EXPECT_NE(out.find(" 1) Orientation ........ [ ]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nEnter option or s for store settings in a file: "), std::string::npos) << out;
}

// Dot leaders end in one column whatever bytes the labels take: columns
// count characters, and a wide East Asian character takes two.
TEST(PrintMenuTest, DotLeadersAlignByDisplayedWidth) {
  struct Case {
    const char* text;
    int width;
  };
  const Case widths[] = {{"Quality", 7}, {"Qualit\xc3\xa9", 7}, {"\xe7\xb4\x99", 2}, {"a\xc3", 2}, {"", 0}};
  // Columns count characters. "Qualité" is 7 despite its two-byte é, a three-byte wide character
  // counts 2, and a lead byte with nothing after it counts as one column.
  for (const Case& c : widths) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;

  TextMenuItem items[] = {
      {.pText = "Qualit\xc3\xa9 d'impression", .ItemKind = MenuItemKind::Integer, .Default = {.i = 1}},
      {.pText = "Copies", .ItemKind = MenuItemKind::Integer, .Default = {.i = 2}},
      {.pText = "\xe7\xb4\x99\xe3\x82\xb5\xe3\x82\xa4\xe3\x82\xba", .ItemKind = MenuItemKind::Integer},
      {},
  };
  TextMenu menu{.pTitle = "Widths", .pItems = items, .Flags = kMenuCompact};
  // The widest label is 20 columns, so values start at 22. It gets two spaces, Copies (6) gets a
  // space, 14 dots and a space, and the four wide characters (8 columns, 12 bytes) get 12 dots.
  EXPECT_EQ(PrintOnly(&menu).out,
            "\f\nWidths:\n\n"
            " 1) Qualit\xc3\xa9 d'impression  [1]\n"
            " 2) Copies .............. [2]\n"
            " 3) \xe7\xb4\x99\xe3\x82\xb5\xe3\x82\xa4\xe3\x82\xba ............ [0]\n"
            "Enter option or <Return> to exit: ");
}

TEST(PrintMenuTest, BarOfLetterEntriesOnOneRow) {
  TextMenuItem items[] = {
      {.pText = "", .ItemKind = MenuItemKind::Bar},
      {.pText = "~d Default Settings", .ItemKind = MenuItemKind::Action},
      {.pText = "~p Print and exit", .ItemKind = MenuItemKind::Save},
      {.pText = "~c Cancel", .ItemKind = MenuItemKind::Cancel},
      {},
  };
  TextMenu menu{.pTitle = "Bar", .pItems = items};
  // A bar puts the letter entries after it on one row of 25-column cells: 20 + 5, 18 + 7 and 10 +
  // 15. The row ends with a blank line.
  EXPECT_EQ(PrintOnly(&menu).out,
            "\f\nBar:\n\n"
            " d) Default Settings" +
                Blanks(5) + " p) Print and exit" + Blanks(7) + " c) Cancel" + Blanks(15) + "\n\n" +
                kExitPrompt);
}

TEST(PrintMenuTest, BarBreaksBeforeALongLabelAndAtAnotherBar) {
  TextMenuItem items[] = {
      {.pText = "", .ItemKind = MenuItemKind::Bar},
      {.pText = "~d Default Settings", .ItemKind = MenuItemKind::Action},
      {.pText = "~s Okay / save settings", .ItemKind = MenuItemKind::Save},
      {.pText = "~c Cancel", .ItemKind = MenuItemKind::Cancel},
      {.pText = "", .ItemKind = MenuItemKind::Bar, .Value = {.i = 2}},
      {.pText = "One", .ItemKind = MenuItemKind::Action},
      {.pText = "Two", .ItemKind = MenuItemKind::Action, .ItemState = MenuItemState::Hidden},
      {.pText = "Three", .ItemKind = MenuItemKind::Action},
      {},
  };
  TextMenu menu{.pTitle = "Bar", .pItems = items};
  // The 24-character save entry does not stay on the first row with Default Settings. It starts
  // the next row and is padded to 26 columns. The hidden Two takes no cell.
  EXPECT_EQ(PrintOnly(&menu).out,
            "\f\nBar:\n\n"
            " d) Default Settings" +
                Blanks(5) + "\n" + " s) Okay / save settings" + Blanks(2) + " c) Cancel" + Blanks(15) + "\n" +
                // two columns of 40; numbers go on after the letter entries
                // and the hidden entry keeps number 5
                " 4) One" + Blanks(32) + " 6) Three" + Blanks(30) + "\n\n" + kExitPrompt);
}

TEST(PrintMenuTest, SubMenuWhoseConditionFailsPrintsNothingButKeepsItsNumber) {
  char types[] = "_Postscript,_Text";
  TextMenu textOptions{.pTitle = "Text File Options Menu"};
  TextMenu* subs[] = {&textOptions};
  TextMenuItem items[] = {
      {.pText = "File Type", .ItemKind = MenuItemKind::Choice, .pChoices = types},
      {.pText = "options", .ItemKind = MenuItemKind::SubMenu, .Value = {.ppMenus = subs}, .pFormat = "-1.1"},
      {.pText = "Next", .ItemKind = MenuItemKind::Action},
      {},
  };
  TextMenu menu{.pTitle = "Main", .pItems = items};
  // File Type defaults to Postscript, value 0, so -1.1 fails. The sub-menu entry prints only its
  // line break, and Next keeps number 3. Choice values are 0-based, while the shown numbers are
  // 1-based.
  EXPECT_EQ(PrintOnly(&menu).out,
            "\f\nMain:\n\n"
            " 1) File Type  [1. Postscript]\n\n"
            " 3) Next \n\n" +
                std::string(kExitPrompt));
  items[0].Default.i = 1;
  // At value 1 (Text) the condition holds, and the entry shows the sub-menu's title as its label.
  EXPECT_EQ(PrintOnly(&menu).out,
            "\f\nMain:\n\n"
            " 1) File Type  [2. Text]\n\n"
            " 2) Text File Options Menu \n\n"
            " 3) Next \n\n" +
                std::string(kExitPrompt));
}

// Choice stepping needs no terminal: selections are run directly.
TEST(ProcessSelectionTest, ChoiceSteppingSkipsUnavailableChoices) {
  char choices[] = "_First, Second,_Third";
  TextMenuItem items[] = {{.pText = "Pick", .ItemKind = MenuItemKind::Choice, .pChoices = choices}, {}};
  TextMenu menu{.pTitle = "Choices", .pItems = items};
  int map[kMenuSelectionMapSize];
  InitMenu(&menu, map);
  // An empty argument steps to the next available choice and wraps around: 0 goes to 2 (Second is
  // unavailable), and 2 goes back to 0. The numbers 1 and 3 pick First and Third. The numbers 2, 9
  // and 0 name nothing available and land where a step from the current choice would.
  struct Step {
    const char* argument;
    int32_t value;
  } steps[] = {{"", 2}, {"", 0}, {"2", 2}, {"1", 0}, {"3", 2}, {"9", 0}, {"0", 2}};
  for (const Step& step : steps) {
    items[0].SavedValue = 5;
    EXPECT_EQ(ProcessSelection(&menu, 0, step.argument), 1);
    EXPECT_EQ(items[0].Value.i, step.value) << "argument '" << step.argument << "'";
    // Every selection clears SavedValue to -1.
    EXPECT_EQ(items[0].SavedValue, -1);
  }
  // Nothing available: no choice at all.
  HideStateSelection(&items[0], 0);
  HideStateSelection(&items[0], 2);
  // With every choice hidden, the selection returns 0, and the entry has no value and no choice
  // text.
  EXPECT_EQ(ProcessSelection(&menu, 0, ""), 0);
  EXPECT_EQ(items[0].Value.i, -1);
  EXPECT_EQ(items[0].pChoice, nullptr);
}

TEST(ProcessSelectionTest, HidingTheCurrentChoiceMovesOnShowingDoesNot) {
  // The escaped comma keeps a\,b as one choice, so the list has three.
  char choices[] = "_a\\,b,_c,_d";
  TextMenuItem items[] = {{.pText = "Pick", .ItemKind = MenuItemKind::Choice, .pChoices = choices}, {}};
  TextMenu menu{.pTitle = "Choices", .pItems = items};
  int map[kMenuSelectionMapSize];
  InitMenu(&menu, map);
  // Hiding position 0 turns its underscore into a space and moves the current value on to 1.
  // Hiding 2, which is not current, leaves the value alone.
  HideStateSelection(&items[0], 0);
  EXPECT_STREQ(choices, " a\\,b,_c,_d");
  EXPECT_EQ(items[0].Value.i, 1);
  HideStateSelection(&items[0], 2);
  EXPECT_EQ(items[0].Value.i, 1);
  // Showing restores the underscore without changing the current choice.
  ShowStateSelection(&items[0], 0);
  EXPECT_STREQ(choices, "_a\\,b,_c, d");
  EXPECT_EQ(items[0].Value.i, 1);
  // Positions past the list change nothing.
  HideStateSelection(&items[0], 7);
  EXPECT_STREQ(choices, "_a\\,b,_c, d");
}

TEST(ProcessSelectionTest, TypedValueOnTheSameLineTakesNoPrompt) {
  TextMenuItem items[] = {
      {.pText = "Print to file",
       .ItemKind = MenuItemKind::FreeText,
       .pPrompt = "File name",
       .pFormat = "/A(1,255)+-+_+/+."},
      {.pText = "Copies", .ItemKind = MenuItemKind::Integer, .pFormat = "d(1,999)"},
      {.pText = "Margin", .ItemKind = MenuItemKind::Real, .pFormat = "f(0,0)"},
      {},
  };
  TextMenu menu{.pTitle = "Typed", .pItems = items};
  int map[kMenuSelectionMapSize];
  InitMenu(&menu, map);
  // The text after the selection number is the value, checked against pFormat, so no prompt is
  // shown. "5 copies" gives 5 under d(1,999).
  EXPECT_EQ(ProcessSelection(&menu, 0, "/tmp/a"), 1);
  EXPECT_STREQ(items[0].Value.pText, "/tmp/a");
  EXPECT_EQ(ProcessSelection(&menu, 1, "5 copies"), 1);
  EXPECT_EQ(items[1].Value.i, 5);
  EXPECT_EQ(ProcessSelection(&menu, 2, "0.75"), 1);
  EXPECT_FLOAT_EQ(items[2].Value.f, 0.75f);
  FreeMenu(&menu);
}

TEST(ProcessSelectionTest, PromptRejectionAndOverlongText) {
  TextMenuItem items[] = {
      {.pText = "Print to file",
       .ItemKind = MenuItemKind::FreeText,
       .pPrompt = "File name",
       .Default = {.pText = "/tmp/old"},
       .pFormat = "/A(1,255)+-+_+/+."},
      {.pText = "Note", .ItemKind = MenuItemKind::FreeText, .pPrompt = "Note"},
      {},
  };
  TextMenu menu{.pTitle = "Typed", .pItems = items};
  // With no argument, ProcessSelection prompts and reads standard input, so each case runs in a
  // child that prints the result and the value.
  const auto run = [&](int index, const std::string& input) {
    return RunMenuChild(
        [&] {
          int map[kMenuSelectionMapSize];
          InitMenu(&menu, map);
          const int result = ProcessSelection(&menu, index, "");
          std::printf("|%d|%s", result, items[index].Value.pText);
        },
        input);
  };
  EXPECT_EQ(run(0, "/tmp/b\n").out, "File name: |1|/tmp/b");
  // An empty answer keeps the old value and returns 0.
  EXPECT_EQ(run(0, "\n").out, "File name: |0|/tmp/old");
  // A rejected answer shows the message, waits for Return and keeps the old value.
  EXPECT_EQ(
      run(0, "tmp/b\n\n").out,
      "File name: Invalid character t\n/ was expected after \"\"\nPress <Return> to continue |0|/tmp/old");
  // Without pFormat, free text takes 0 to 255 characters: 256 is refused and 255 is accepted.
  EXPECT_EQ(run(1, std::string(256, 'n') + "\n\n").out,
            "Note: This text length must be from 0 to 255 characters long.\nPress <Return> to continue |0|");
  EXPECT_EQ(run(1, std::string(255, 'n') + "\n").out, "Note: |1|" + std::string(255, 'n'));
}

// ---- Whole runs -------------------------------------------------------

TEST(RunMenuTest, HiddenNumberSelectsNothingLetterAnyCaseAndLeaving) {
  TextMenuItem items[] = {
      {.pText = "First", .ItemKind = MenuItemKind::Action, .ActionFn = Said},
      {.pText = "Second",
       .ItemKind = MenuItemKind::Action,
       .ItemState = MenuItemState::Hidden,
       .ActionFn = Said},
      {.pText = "~d Default Settings", .ItemKind = MenuItemKind::Action, .ActionFn = Said},
      {},
  };
  TextMenu menu{.pTitle = "Run", .pItems = items, .Flags = kMenuCompact};
  const std::string screen = "\f\nRun:\n\n 1) First \n d) Default Settings \n" + std::string(kExitPrompt);
  // The hidden 2 and the unknown 3 only redraw, 1 runs First, and D runs Default Settings whatever
  // its case. Then x redraws, the empty line asks to exit, maybe asks again, and n redraws. After
  // the next empty line, y leaves with a newline.
  const test::RunResult run =
      RunMenuChild([&] { RunMenu(&menu, nullptr, 1); }, "2\n3\n1\nD\nx\n\nmaybe\nn\n\ny\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, screen + screen + screen + "<First>" + screen + "<~d Default Settings>" + screen +
                         screen + "\nDo you want to exit menutest? [y/n] " +
                         "\nDo you want to exit menutest? [y/n] " + screen +
                         "\nDo you want to exit menutest? [y/n] \n");
}

TEST(RunMenuTest, EmptyLineStaysWithFlag01AndEndOfInputEndsTheProcess) {
  TextMenuItem items[] = {{.pText = "~e Exit", .ItemKind = MenuItemKind::Exit}, {}};
  // With this flag the empty line redraws instead of asking, and the prompt omits "<Return> to
  // exit".
  TextMenu menu{.pTitle = "Stay", .pItems = items, .Flags = kMenuEmptyLineStays};
  const std::string screen = "\f\nStay:\n\n e) Exit \n\nEnter option: ";
  const test::RunResult stays = RunMenuChild([&] { RunMenu(&menu, nullptr, 1); }, "\n\ne\n");
  EXPECT_EQ(stays.status, 0);
  EXPECT_EQ(stays.out, screen + screen + screen);

  const test::RunResult ended = RunMenuChild([&] { RunMenu(&menu, nullptr, 1); }, "\n");
  // At end of input the process exits with status 1 and names the program and standard input on
  // stderr.
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.out, screen + screen);
  EXPECT_NE(ended.err.find("menutest: reading from standard input"), std::string::npos) << ended.err;
}

int Saved(TextMenu*) {
  std::printf("<saved>");
  return 0;
}

TEST(RunMenuTest, SubMenuReturnsToItsParentWithTheSaveQuestion) {
  TextMenuItem subItems[] = {{.pText = "Copies", .ItemKind = MenuItemKind::Integer, .pPrompt = "Copies"}, {}};
  TextMenu sub{.pTitle = "Copies Menu",
               .pSavePrompt = "\nSave the %s",
               .SaveFn = Saved,
               .pItems = subItems,
               .Flags = kMenuCompact};
  TextMenuItem items[] = {{.pText = "sub", .ItemKind = MenuItemKind::SubMenu, .Value = {.pMenu = &sub}}, {}};
  TextMenu main{.pTitle = "Main", .pItems = items, .Flags = kMenuCompact};
  sub.pParent = &main;
  const std::string mainScreen = "\f\nMain:\n\n 1) Copies Menu \n" + std::string(kExitPrompt);
  const auto subScreen = [&](const char* value) {
    return "\f\nCopies Menu:\n\n 1) Copies  [" + std::string(value) + "]\n" + kExitPrompt;
  };
  // 1 opens the sub-menu, whose entry in Main is labelled with its title, and "1 4" sets Copies to
  // 4. The empty line leaves with the save question, and y runs SaveFn and returns to Main, where
  // an empty line and y end the run.
  const test::RunResult run = RunMenuChild([&] { RunMenu(&main, nullptr, 1); }, "1\n1 4\n\ny\n\ny\n");
  EXPECT_EQ(run.status, 0);
  // The question's format gets no arguments.
  EXPECT_EQ(run.out, mainScreen + subScreen("0") + subScreen("4") + "\nSave the ? [y/n] " + "<saved>" +
                         mainScreen + "\nDo you want to exit menutest? [y/n] \n");
}

TEST(RunMenuTest, StoreLetterWritesSettingsThatLoadBackWithoutShowing) {
  test::TempDir dir;
  char choices[] = "_Portrait,_Landscape";
  TextMenuItem items[] = {
      {.pText = "Orientation", .ItemKind = MenuItemKind::Choice, .pChoices = choices},
      {.pText = "File", .ItemKind = MenuItemKind::FreeText, .pPrompt = "File"},
      {.pText = "Copies", .ItemKind = MenuItemKind::Integer},
      {.pText = "Margin", .ItemKind = MenuItemKind::Real},
      {.pText = "~c Cancel", .ItemKind = MenuItemKind::Cancel, .ActionFn = Said},
      {},
  };
  TextMenu menu{.pTitle = "Store", .SaveFn = Saved, .pItems = items, .Flags = kMenuStoreAsk | kMenuCompact};
  const std::string settings = dir / "stored-1";
  // Four typed values come first, then s stores them under the entered name. A second s with a
  // space in the name is refused, Return answers the message, and c then cancels.
  const test::RunResult stored =
      RunMenuChild([&] { RunMenu(&menu, nullptr, 1); },
                   "1\n2 /tmp/out\n3 7\n4 1.5\ns\n" + settings + "\ns\nbad name\n\nc\n");
  EXPECT_EQ(stored.status, 0);
  EXPECT_NE(stored.out.find("Enter the settings file name: "), std::string::npos);
  EXPECT_NE(stored.out.find("settings stored in " + settings + "\n"), std::string::npos) << stored.out;
  EXPECT_NE(stored.out.find("Invalid character ' '"), std::string::npos) << stored.out;
  // Each valued entry gets a line: its index, the value in brackets (reals at three decimals),
  // then two numbers.
  EXPECT_EQ(test::ReadFile(settings), "0[1] 9 0\n1[/tmp/out] 11 0\n2[7] 12 0\n3[1.500] 13 0\n");

  const test::RunResult loaded = RunMenuChild(
      [&] {
        // With a settings file and 0 as the last argument, the menu is not shown: the values are
        // loaded and SaveFn runs.
        RunMenu(&menu, settings.c_str(), 0);
        std::printf("|%d|%s|%d|%.1f", items[0].Value.i, items[1].Value.pText, items[2].Value.i,
                    static_cast<double>(items[3].Value.f));
      },
      "");
  EXPECT_EQ(loaded.out, "<saved>|1|/tmp/out|7|1.5");

  // A settings file that cannot be opened runs the cancel action instead.
  const test::RunResult missing = RunMenuChild([&] { RunMenu(&menu, (dir / "missing").c_str(), 1); }, "");
  // The warning names the file on stderr, while the output holds only the cancel action's echo.
  EXPECT_EQ(missing.out, "<~c Cancel>");
  EXPECT_NE(missing.err.find("WARNING: can't open file, " + dir / "missing"), std::string::npos)
      << missing.err;
}

TEST(RunMenuTest, StoreAndEndWritesDotSettingsInTheWorkingDirectory) {
  test::TempDir dir;
  TextMenuItem items[] = {{.pText = "Copies", .ItemKind = MenuItemKind::Integer, .Default = {.i = 2}}, {}};
  // Store-and-end writes .settings in the working directory on an upper-case S, then ends the
  // process without asking for a name.
  TextMenu menu{.pTitle = "End", .pItems = items, .Flags = kMenuStoreAndEnd};
  const test::RunResult run = RunMenuChild(
      [&] {
        if (chdir(dir.path().c_str()) != 0) _exit(99);
        RunMenu(&menu, nullptr, 1);
        // Reached only if RunMenu returns. Status 0 shows that the process ended inside it, and 99
        // would mean chdir failed.
        _exit(98);
      },
      "S\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(test::ReadFile(dir / ".settings"), "0[2] 12 0\n");
}

// Counts refresh calls across the run so the output shows the order of each one.
int Refreshes = 0;
int CountRefresh(TextMenu*) {
  std::printf("<refresh %d>", ++Refreshes);
  return 0;
}
int LeaveEverything(TextMenu*, TextMenuItem*) {
  // The global exit flag makes every running menu return, the sub-menu and its parent alike,
  // without the exit question.
  flExitTextMenu = 1;
  return 0;
}

TEST(RunMenuTest, RefreshBeforeShowingAfterASubMenuAndWhenStaying) {
  TextMenuItem subItems[] = {{.pText = "~b Back", .ItemKind = MenuItemKind::Cancel}, {}};
  TextMenu sub{.pTitle = "Sub", .pItems = subItems, .Flags = kMenuCompact};
  TextMenuItem items[] = {{.pText = "sub", .ItemKind = MenuItemKind::SubMenu, .Value = {.pMenu = &sub}}, {}};
  TextMenu main{.pTitle = "Main", .RefreshFn = CountRefresh, .pItems = items, .Flags = kMenuCompact};
  const std::string mainScreen = "\f\nMain:\n\n 1) Sub \n" + std::string(kExitPrompt);
  const std::string subScreen = "\f\nSub:\n\n b) Back \n" + std::string(kExitPrompt);
  const std::string question = "\nDo you want to exit menutest? [y/n] ";
  const test::RunResult run = RunMenuChild([&] { RunMenu(&main, nullptr, 1); }, "1\nb\n\nn\n\ny\n");
  // Refresh runs before Main first shows, on return from the sub-menu and after n declines to
  // exit, but not before the exit question. Sub has no RefreshFn.
  EXPECT_EQ(run.out, "<refresh 1>" + mainScreen + subScreen + "<refresh 2>" + mainScreen + question +
                         "<refresh 3>" + mainScreen + question + "\n");
}

TEST(RunMenuTest, ExitFlagLeavesEveryRunningMenuAndKeptBuffersStay) {
  TextMenuItem subItems[] = {
      {.pText = "Name", .ItemKind = MenuItemKind::FreeText, .Default = {.pText = "kept"}},
      {.pText = "~q Quit setup", .ItemKind = MenuItemKind::Action, .ActionFn = LeaveEverything},
      {},
  };
  // kMenuKeepBuffers leaves the free-text value in place after Sub returns.
  TextMenu sub{.pTitle = "Sub", .pItems = subItems, .Flags = kMenuCompact | kMenuKeepBuffers};
  TextMenuItem items[] = {{.pText = "sub", .ItemKind = MenuItemKind::SubMenu, .Value = {.pMenu = &sub}}, {}};
  TextMenu main{.pTitle = "Main", .pItems = items, .Flags = kMenuCompact};
  const auto run = [&] {
    return RunMenuChild(
        [&] {
          RunMenu(&main, nullptr, 1);
          std::printf("|%s", subItems[0].Value.pText != nullptr ? subItems[0].Value.pText : "released");
        },
        "1\nq\n");
  };
  const test::RunResult kept = run();
  EXPECT_EQ(kept.status, 0);
  // q leaves both menus at once, so no exit question follows the Sub screen.
  EXPECT_EQ(kept.out, "\f\nMain:\n\n 1) Sub \n" + std::string(kExitPrompt) +
                          "\f\nSub:\n\n 1) Name ......... [kept]\n q) Quit setup \n" + kExitPrompt + "|kept");
  sub.Flags = kMenuCompact;
  // Without the flag the value is cleared to null. Both outputs match up to the final '|', and
  // "|kept" is 5 characters long, so the suffix starts where "|released" does.
  EXPECT_EQ(run().out.substr(kept.out.size() - 5), "|released");
}

}  // namespace
}  // namespace vprint
