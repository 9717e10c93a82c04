// The installer's help file: its source compiles into the format the help
// viewer reads, every topic of the contents screen opens its own screen,
// and the file built beside the programs is that compiled source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/help.hpp"
#include "menu/menu.hpp"
#include "setup/helpcompiler.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

void Load(const std::string& file) {
  LoadHelpData(reinterpret_cast<const unsigned char*>(file.data()), static_cast<int32_t>(file.size()));
}

// Scans the current help screen's items up to the entry whose pText is null, keeping only the
// entries that act as topic links. The list must be rebuilt after every screen change.
std::vector<TextMenuItem*> Links() {
  std::vector<TextMenuItem*> links;
  for (TextMenuItem* item = GetHelpMenu()->pItems; item->pText != nullptr; ++item)
    if (item->ActionFn == HelpPickTopic) links.push_back(item);
  return links;
}

TEST(HelpCompilerTest, ScreensTitlesTextAndLinksReachTheViewer) {
  std::string error;
  // The source holds a '#' comment line, two screens opened by '= id Title', and one '->' link on
  // each screen, each pointing to the other screen by its id.
  const std::string file = CompileHelpSource(
      "# comment\n= top Contents\nfirst line\n-> two Second topic\n= two Second\ntext of two\n-> top Back to "
      "top\n",
      &error);
  ASSERT_FALSE(file.empty()) << error;
  Load(file);
  EXPECT_STREQ(GetHelpMenu()->pTitle, "Contents");
  EXPECT_STREQ(GetHelpMenu()->pItems[0].pText, "first line\n");  // a link on its own line is an entry only
  ASSERT_EQ(Links().size(), 1u);
  EXPECT_STREQ(Links()[0]->pText, "Second topic");
  // Picking the only link moves to screen 1, the second screen in source order, and replaces the
  // menu's title and text.
  HelpPickTopic(GetHelpMenu(), Links()[0]);
  EXPECT_EQ(CurrentHelpScreen(), 1);
  EXPECT_STREQ(GetHelpMenu()->pTitle, "Second");
  EXPECT_STREQ(GetHelpMenu()->pItems[0].pText, "text of two\n");
}

TEST(HelpCompilerTest, BrokenSourcesAreRefused) {
  // Four cases are refused: a link to an unknown id, text before the first screen, an empty
  // source, and a control byte in the text. Each must give an empty result and a non-empty error.
  for (const char* source :
       {"= a A\n-> nowhere Lost\n", "text before any screen\n= a A\n", "", "= a A\nbell \x01\n"}) {
    std::string error;
    EXPECT_EQ(CompileHelpSource(source, &error), "") << source;
    EXPECT_FALSE(error.empty()) << source;
  }
}

TEST(SetupHelpTest, EveryTopicOfTheInstallersHelpOpensAScreen) {
  const std::string built = test::ReadFile(test::BinPath("setup.hlp"));
  std::string error;
  // The help file built beside the programs must match the current source byte for byte, so a
  // stale build fails here.
  ASSERT_EQ(built, CompileHelpSource(test::ReadFile(test::SourcePath("setup/setup.help")), &error)) << error;
  Load(built);
  EXPECT_STREQ(GetHelpMenu()->pTitle, "Installing the print suite");
  const std::vector<TextMenuItem*> topics = Links();
  ASSERT_GE(topics.size(), 7u);
  std::vector<std::string> titles;
  for (size_t i = 0; i < topics.size(); ++i) {
    // Picking a topic replaces the menu with that topic's screen, so the contents screen is
    // reloaded before each pick and Links() is read again. Topic i must open screen i + 1, which
    // ties the order of the links to the order of the screens.
    Load(built);
    HelpPickTopic(GetHelpMenu(), Links()[i]);
    EXPECT_EQ(CurrentHelpScreen(), static_cast<int>(i) + 1);
    titles.emplace_back(GetHelpMenu()->pTitle);
  }
  EXPECT_EQ(titles[0], "Install Driver and Utilities");
  EXPECT_EQ(titles[3], "Remove Driver and Utilities");
  Load(built);
  HelpPickTopic(GetHelpMenu(), Links()[5]);
  EXPECT_NE(std::string(GetHelpMenu()->pItems[0].pText).find("vpadmin add"), std::string::npos);
}

}  // namespace
}  // namespace vprint
