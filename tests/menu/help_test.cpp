// The help viewer on small help files built here: screens, links on their
// own line and inside a line, Back, Contents, an empty answer, a missing
// file, and files whose offsets, lengths and targets point nowhere.
#include "menu/help.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "menu/menu.hpp"
#include "menu/menuscreen.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

// Low byte first, the order in which the help file's 16-bit fields are read.
std::string Le16(uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
// Four bytes, low first. The unsigned cast keeps the bit pattern, so a negative value is written
// in two's complement.
std::string Le32(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

// A help file: directory header, one offset per screen, then the records.
std::string HelpFile(const std::vector<std::string>& screens) {
  std::string directory = "\x01" + Le16(static_cast<uint16_t>(screens.size()));
  std::string records;
  // Records start after the 3-byte header and one 4-byte offset per screen, so three screens put
  // the first record at 15.
  const int32_t first = static_cast<int32_t>(3 + 4 * screens.size());
  for (const std::string& content : screens) {
    directory += Le32(first + static_cast<int32_t>(records.size()));
    // Each record is one byte, a 16-bit zero, the 32-bit content length and then the content: 7
    // bytes plus the content. Each offset is therefore the first offset plus the sizes of the
    // records before it.
    records += "\x02" + Le16(0) + Le32(static_cast<int32_t>(content.size())) + content;
  }
  return directory + records;
}

std::string Title(const std::string& text) {
  return "\x02" + text + "\x01";
}
// Link targets count screens from 1: Link(2, ...) opens screen index 1, and Link(0, ...) names no
// screen.
std::string Link(uint16_t target, const std::string& label) {
  return "\x04" + Le16(target) + label + "\x01";
}
constexpr char kLineEnd[] = "\x06";

// Screen 1 has one link alone on its line and one inside a line. Screen 2 has a span of bytes that
// must stay literal, and screen 3 has no title.
const std::vector<std::string> kScreens = {
    Title("Help") + "Press a topic" + kLineEnd + Link(2, "Printing") + kLineEnd + "see " + Link(3, "Paper") +
        " here" + kLineEnd,
    Title("Printing") + "\x03" + "a span \x04\x06 kept\x01" + kLineEnd + Link(3, "Paper") + kLineEnd,
    "Paper sizes" + std::string(kLineEnd),
};

void Load(const std::string& file) {
  LoadHelpData(reinterpret_cast<const unsigned char*>(file.data()), static_cast<int32_t>(file.size()));
}

std::vector<std::string> Labels() {
  std::vector<std::string> labels;
  for (TextMenuItem* item = GetHelpMenu()->pItems; item->pText != nullptr; ++item)
    labels.push_back(item->pText);
  return labels;
}

TextMenuItem* Entry(const char* label) {
  for (TextMenuItem* item = GetHelpMenu()->pItems; item->pText != nullptr; ++item) {
    if (std::string(item->pText) == label) return item;
  }
  return nullptr;
}

std::string Blanks(int count) {
  return std::string(count, ' ');
}

TEST(LoadDisplayTest, LinksOnTheirOwnLineAndInsideALine) {
  Load(HelpFile(kScreens));
  EXPECT_STREQ(GetHelpMenu()->pTitle, "Help");
  // A link alone on its line leaves the text and appears only as an entry. An inline link stays in
  // the text as <Paper> and also gets an entry. Entry 1 is a bar ahead of the link entries.
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Press a topic\nsee <Paper> here\n", "", "Printing", "Paper",
                                                "", "", "~e Exit Help", "~c Contents", "~b Back"}));
  EXPECT_EQ(GetHelpMenu()->pItems[1].ItemKind, MenuItemKind::Bar);
  EXPECT_EQ(GetHelpMenu()->pItems[1].Value.i, 3);
  EXPECT_EQ(GetHelpMenu()->Flags, 0xC1);
}

TEST(LoadDisplayTest, SpansAreLiteralAndAScreenWithoutTitleKeepsTheLastOne) {
  Load(HelpFile(kScreens));
  HelpPickTopic(GetHelpMenu(), Entry("Printing"));
  EXPECT_EQ(CurrentHelpScreen(), 1);
  EXPECT_STREQ(GetHelpMenu()->pTitle, "Printing");
  // Inside the span, link and line-end bytes are copied as text instead of being acted on.
  EXPECT_EQ(Labels()[0], "a span \x04\x06 kept\n");
  HelpPickTopic(GetHelpMenu(), Entry("Paper"));
  EXPECT_EQ(CurrentHelpScreen(), 2);
  EXPECT_STREQ(GetHelpMenu()->pTitle, "Printing");
  // No links: the common entries follow the text directly.
  EXPECT_EQ(Labels(),
            (std::vector<std::string>{"Paper sizes\n", "", "", "~e Exit Help", "~c Contents", "~b Back"}));
}

TEST(HelpNavigationTest, BackAlongThePathAndContentsEmptiesIt) {
  Load(HelpFile(kScreens));
  // Back on the contents screen with an empty path stays on screen 0.
  HelpBack(GetHelpMenu(), Entry("~b Back"));
  EXPECT_EQ(CurrentHelpScreen(), 0);
  HelpPickTopic(GetHelpMenu(), Entry("Printing"));
  HelpPickTopic(GetHelpMenu(), Entry("Paper"));
  HelpBack(GetHelpMenu(), Entry("~b Back"));
  EXPECT_EQ(CurrentHelpScreen(), 1);
  HelpPickTopic(GetHelpMenu(), Entry("Paper"));
  // Contents returns to screen 0 and empties the path, so the next Back goes nowhere.
  HelpContent(GetHelpMenu(), Entry("~c Contents"));
  EXPECT_EQ(CurrentHelpScreen(), 0);
  HelpBack(GetHelpMenu(), Entry("~b Back"));
  EXPECT_EQ(CurrentHelpScreen(), 0);
}

TEST(HelpNavigationTest, PathHoldsAHundredScreens) {
  Load(HelpFile({Title("Loop") + Link(1, "again") + kLineEnd}));
  // Each pick of the self-link adds a step to the path. After 150 picks only kHelpHistorySize - 1
  // Backs succeed, and HelpBack returns zero once the path is empty.
  for (int i = 0; i < 150; ++i) HelpPickTopic(GetHelpMenu(), Entry("again"));
  int backs = 0;
  while (HelpBack(GetHelpMenu(), Entry("~b Back"))) ++backs;
  EXPECT_EQ(backs, kHelpHistorySize - 1);
}

TEST(HelpFileLimitsTest, OffsetsLengthsAndTargetsOutsideTheFileAreNeverFollowed) {
  // Links to no screen (0), far past the directory (9), and to screen 2 of
  // a file with two, whose offset is read from the first record's header
  // bytes and lies outside the file.
  Load(HelpFile({Title("Top") + Link(0, "zero") + Link(9, "nine") + Link(3, "outside"), Title("Two")}));
  for (const char* label : {"zero", "nine", "outside"}) {
    // A refused link returns 0 and leaves the viewer on screen 0.
    EXPECT_EQ(HelpPickTopic(GetHelpMenu(), Entry(label)), 0) << label;
    EXPECT_EQ(CurrentHelpScreen(), 0);
  }

  // A record whose length runs past the end is shown as far as it goes.
  std::string truncated = HelpFile({Title("Cut") + "visible text"});
  // Cutting 5 bytes leaves 7 of the 12 text bytes, so "visible" is shown.
  truncated.resize(truncated.size() - 5);
  Load(truncated);
  EXPECT_EQ(Labels()[0], "visible");

  // A directory that points outside the file shows an empty screen.
  Load("\x01\x01\x00" + Le32(5000));
  // The single offset, 5000, lies past the 7-byte file, so the text is empty while the common
  // entries remain.
  EXPECT_EQ(Labels(), (std::vector<std::string>{"", "", "", "~e Exit Help", "~c Contents", "~b Back"}));
  Load("");
  EXPECT_EQ(Labels()[0], "");
  // A link cut off before its target ends the screen.
  Load(HelpFile({"text\x04\x02"}));
  // After the text, the link marker has one byte where its 16-bit target needs two, so only "text"
  // is shown.
  EXPECT_EQ(Labels()[0], "text");
}

TEST(HelpFileLimitsTest, AtMost42LinkEntriesAndBoundedBuffers) {
  std::string content = Title("Many");
  // Sixty links followed by 40000 bytes of text overflow both the link entries and the text
  // buffer.
  for (int i = 0; i < 60; ++i) content += Link(1, "L" + std::to_string(i)) + kLineEnd;
  content += std::string(40000, 'x');
  Load(HelpFile({content}));
  const std::vector<std::string> labels = Labels();
  // The entries are the text, the bar, kHelpMaxLinks link entries and five trailing entries (two
  // empty, then Exit, Contents and Back). Links past L41 get no entry.
  ASSERT_EQ(labels.size(), 2u + kHelpMaxLinks + 5);
  EXPECT_EQ(labels[2], "L0");
  EXPECT_EQ(labels[2 + kHelpMaxLinks - 1], "L41");
  EXPECT_EQ(labels.back(), "~b Back");
  // The text is cut to kHelpTextSize - 1 bytes.
  EXPECT_EQ(labels[0].size(), static_cast<size_t>(kHelpTextSize - 1));

  std::string longTitle = Title(std::string(10000, 't'));
  Load(HelpFile({longTitle + Link(1, "after")}));
  // With a 10000-byte title, the screen's text ends up as just "<>" from the inline link.
  EXPECT_EQ(Labels()[0], "<>");
}

// ---- The viewer on the terminal ---------------------------------------

test::RunResult RunHelpChild(const std::string& helpPath, const std::function<void()>& body,
                             const std::string& input) {
  return test::RunInChild(
      [&] {
        // PATH gets the fixture directory first, before InitSysCmdList runs, and the name set here
        // is the one the program reports itself by.
        const std::string path = test::FixturePath("menu/bin") + ":" + std::getenv("PATH");
        setenv("PATH", path.c_str(), 1);
        InitSysCmdList();
        SetMyName("helptest");
        pHelpFile = helpPath.c_str();
        body();
      },
      input);
}

// Exit Help, Contents and Back are each padded to 25 columns: 13 + 12, 12 + 13 and 8 + 17.
const std::string kCommonRow =
    " e) Exit Help" + Blanks(12) + " c) Contents" + Blanks(13) + " b) Back" + Blanks(17);

TEST(RunHelpMenuTest, ContentsScreenEmptyAnswerAndExit) {
  test::TempDir dir;
  test::WriteFile(dir / "setup.hlp", HelpFile(kScreens));
  // The title "Help" is centred on 80 columns: (80 - 4) / 2 = 38 blanks.
  const std::string contents = "\f\n" + Blanks(38) + "Help\n\n" + "Press a topic\nsee <Paper> here\n \n\n" +
                               " 1) Printing" + Blanks(13) + " 2) Paper" + Blanks(16) + "\n\n" + kCommonRow +
                               "\n\nEnter option: ";
  // The paper screen has no title of its own and keeps the one shown before.
  const std::string paper =
      "\f\n" + Blanks(38) + "Help\n\n" + "Paper sizes\n \n\n\n" + kCommonRow + "\n\nEnter option: ";
  // The input runs as follows. An empty answer redraws the contents, 2 opens Paper, b returns, and
  // B at the contents stays there. Then e leaves, and RunHelpMenu returns 1.
  const test::RunResult run = RunHelpChild(
      dir / "setup.hlp", [] { std::printf("|%d|", RunHelpMenu()); }, "\n2\nb\nB\ne\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, contents + contents + paper + contents + contents + "|1|");
}

TEST(RunHelpMenuTest, MenusStopOfferingHelpWhenTheFileCannotBeOpened) {
  test::TempDir dir;
  TextMenuItem items[] = {{.pText = "~q Quit", .ItemKind = MenuItemKind::Exit}, {}};
  TextMenu menu{.pTitle = "Menu", .pItems = items, .Flags = kMenuHelp | kMenuEmptyLineStays};
  const std::string withHelp = "\f\nMenu:\n\n q) Quit \n\nEnter option or h for help: ";
  const std::string without = "\f\nMenu:\n\n q) Quit \n\nEnter option: ";
  const std::string missing = dir / "missing.hlp";
  // The first h fails to open the file and waits for Return (the empty line). The menu then drops
  // the help offer, so the second h is just an unknown option, and q quits.
  const test::RunResult run = RunHelpChild(
      missing, [&] { RunMenu(&menu, nullptr, 1); }, "h\n\nh\nq\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, withHelp + "ERROR: couldn't open " + missing + "\n\nPress <Return> to continue " +
                         without + without);

  // With a help file the menu shows itself again after the viewer.
  test::WriteFile(dir / "setup.hlp", HelpFile({"Only text" + std::string(kLineEnd)}));
  // An upper-case H opens the viewer, e leaves it, and q quits the menu.
  const test::RunResult shown = RunHelpChild(
      dir / "setup.hlp", [&] { RunMenu(&menu, nullptr, 1); }, "H\ne\nq\n");
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out.substr(0, withHelp.size()), withHelp);
  EXPECT_NE(shown.out.find("Only text\n \n\n\n" + kCommonRow), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.substr(shown.out.size() - withHelp.size()), withHelp);
}

}  // namespace
}  // namespace vprint
