// The menu engine in a real terminal: menu_demo runs in a private tmux
// server, keys are typed with send-keys and the screen a person sees is read
// back with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/frontend_sandbox.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::Run;
using test::RunResult;

// A tmux server of its own, so no other session on the machine is touched.
// Its socket name is drawn at random: in the test's private PID namespace the
// process id repeats from one test run to the next.
class Tmux {
 public:
  explicit Tmux(const std::string& name)
      : socket_("vprint-menus-" + name + "-" + std::to_string(std::random_device{}())) {}
  ~Tmux() { Run({"tmux", "-L", socket_, "kill-server"}); }
  RunResult Do(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket_});
    return Run(args);
  }
  std::string Screen() { return Do({"capture-pane", "-p", "-t", "demo"}).out; }
  bool WaitForText(const std::string& text) {
    return test::WaitFor([&] { return Screen().find(text) != std::string::npos; });
  }
  void Type(const std::string& keys) { Do({"send-keys", "-t", "demo", keys, "Enter"}); }

 private:
  std::string socket_;
};

// The stand-in clear command on the path: the engine no longer runs one (it
// writes the clear sequence itself on a terminal), so none of it may show.
void UseStandInClear() {
  const std::string path = test::FixturePath("menu/bin") + ":" + std::getenv("PATH");
  setenv("PATH", path.c_str(), 1);
}

size_t Count(const std::string& screen, const std::string& text) {
  size_t count = 0;
  for (size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++count;
  return count;
}

bool TmuxPresent() {
  return Run({"sh", "-c", "command -v tmux"}).status == 0;
}

// The lines from the last title line down to the prompt.
std::string LastMenu(const std::string& screen, const std::string& title) {
  const size_t start = screen.rfind(title);
  if (start == std::string::npos) return "";
  const size_t lineStart = screen.rfind('\n', start);
  const size_t end = screen.find("exit:", start);
  return screen.substr(lineStart + 1, end == std::string::npos ? std::string::npos : end + 5 - lineStart - 1);
}

std::string MainMenu(const char* orientation, const char* copies) {
  std::ostringstream s;
  s << std::string(31, ' ') << "Menu Demonstration\n\n"
    << " 1) Orientation ........... [" << orientation << "]\n\n"
    << " 2) Copies ................ [" << copies << "]\n\n"
    << " 3) Left margin ........... [0.500]\n\n"
    << " 4) Print to file ......... []\n\n"
    << " 5) File Type ............. [2. Text]\n\n"
    << " 6) Text File Options Menu\n\n"
    << " d) Default Settings      p) Print and exit        c) Cancel\n\n"
    << "Enter option or s for store settings in a file or <Return> to exit:";
  return s.str();
}

TEST(MenuTerminalTest, PersonTypesIntoTheDemoMenu) {
  if (!TmuxPresent()) GTEST_SKIP() << "tmux is not installed";
  UseStandInClear();
  Tmux tmux("options");
  ASSERT_EQ(
      tmux.Do({"new-session", "-d", "-s", "demo", "-x", "80", "-y", "40", test::BinPath("menu_demo")}).status,
      0);
  tmux.Do({"set-option", "-t", "demo", "remain-on-exit", "on"});
  ASSERT_TRUE(tmux.WaitForText("<Return> to exit:")) << tmux.Screen();
  EXPECT_EQ(LastMenu(tmux.Screen(), "Menu Demonstration"), MainMenu("1. Portrait", "1"));

  tmux.Type("1");
  ASSERT_TRUE(tmux.WaitForText("[2. Landscape]")) << tmux.Screen();
  EXPECT_EQ(LastMenu(tmux.Screen(), "Menu Demonstration"), MainMenu("2. Landscape", "1"));

  tmux.Type("2");
  ASSERT_TRUE(tmux.WaitForText("Number of copies:")) << tmux.Screen();
  tmux.Type("5");
  ASSERT_TRUE(tmux.WaitForText("[5]")) << tmux.Screen();
  EXPECT_EQ(LastMenu(tmux.Screen(), "Menu Demonstration"), MainMenu("2. Landscape", "5"));

  // The Text File Options sub-menu and back.
  tmux.Type("6");
  ASSERT_TRUE(tmux.WaitForText("Text File Options Menu\n\n 1) Tab Size")) << tmux.Screen();
  tmux.Type("1 3");
  ASSERT_TRUE(tmux.WaitForText("[3. 4]")) << tmux.Screen();
  tmux.Type("s");
  ASSERT_TRUE(test::WaitFor([&] {
    return LastMenu(tmux.Screen(), "Menu Demonstration") == MainMenu("2. Landscape", "5");
  })) << tmux.Screen();

  tmux.Type("p");
  ASSERT_TRUE(tmux.WaitForText("Tab Size: 4")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Orientation: Landscape\nCopies: 5\nLeft margin: 0.500\nPrint to file:\n"
                               "File Type: Text\nTab Size: 4"),
            std::string::npos)
      << tmux.Screen();
}

TEST(MenuTerminalTest, PersonReadsTheHelpPages) {
  if (!TmuxPresent()) GTEST_SKIP() << "tmux is not installed";
  UseStandInClear();
  Tmux tmux("help");
  const std::string command = test::BinPath("menu_demo") + " -h " + test::FixturePath("menu/demo.hlp");
  ASSERT_EQ(tmux.Do({"new-session", "-d", "-s", "demo", "-x", "80", "-y", "40", command}).status, 0);
  ASSERT_TRUE(tmux.WaitForText("or h for help or <Return> to exit")) << tmux.Screen();

  tmux.Type("h");
  const std::string contents = std::string(28, ' ') +
                               "Menu Demonstration Help\n\n"
                               "Choose a topic:\n"
                               "Or read about <Orientation> in a line.\n\n\n"
                               " 1) Orientation           2) Copies                3) Orientation\n\n"
                               " e) Exit Help             c) Contents              b) Back\n\n"
                               "Enter option:";
  ASSERT_TRUE(tmux.WaitForText(contents)) << tmux.Screen();

  tmux.Type("1");
  // The title keeps the place worked out for the first page's title.
  const std::string orientation = std::string(28, ' ') +
                                  "Orientation\n\n"
                                  "Portrait prints along the short edge,\n"
                                  "landscape along the long edge.\n\n\n"
                                  " 1) Contents\n\n"
                                  " e) Exit Help             c) Contents              b) Back\n\n"
                                  "Enter option:";
  ASSERT_TRUE(tmux.WaitForText(orientation)) << tmux.Screen();
  // Each page is drawn on a cleared screen: the contents are gone.
  EXPECT_EQ(Count(tmux.Screen(), "Choose a topic:"), 0u) << tmux.Screen();

  // An empty answer stays on the page; Back returns to the contents.
  tmux.Type("");
  tmux.Type("b");
  ASSERT_TRUE(test::WaitFor([&] {
    const std::string screen = tmux.Screen();
    return Count(screen, "Choose a topic:") == 1 && Count(screen, "Portrait prints") == 0;
  })) << tmux.Screen();

  tmux.Type("e");
  ASSERT_TRUE(test::WaitFor([&] {
    const std::string screen = tmux.Screen();
    return Count(screen, "Menu Demonstration\n") == 1 && Count(screen, "Choose a topic:") == 0;
  })) << tmux.Screen();
}

// The screen is cleared before each menu; an action's message stays on it
// until Return is pressed when the menu asks for that (as the installer's).
TEST(MenuTerminalTest, ActionMessagesStayUntilReturn) {
  if (!TmuxPresent()) GTEST_SKIP() << "tmux is not installed";
  UseStandInClear();
  Tmux tmux("wait");
  const std::string command = test::BinPath("menu_demo") + " -w";
  ASSERT_EQ(tmux.Do({"new-session", "-d", "-s", "demo", "-x", "80", "-y", "40", command}).status, 0);
  ASSERT_TRUE(tmux.WaitForText("<Return> to exit:")) << tmux.Screen();
  tmux.Type("d");
  ASSERT_TRUE(tmux.WaitForText("Default settings restored.\n\nPress <Return> to continue")) << tmux.Screen();
  tmux.Type("");
  ASSERT_TRUE(test::WaitFor([&] {
    const std::string screen = tmux.Screen();
    return Count(screen, "Default settings restored.") == 0 && Count(screen, "Menu Demonstration") == 1;
  })) << tmux.Screen();
}

// The front end's feature menu of a PPD with thirty features, on a screen
// of 80 x 24: it is shown a page at a time, each page under the title; the
// dot leaders after a label in UTF-8 end where the others do; an option
// typed at the page prompt is taken.
TEST(MenuTerminalTest, MenuLongerThanTheScreenIsPagedUnderItsTitle) {
  if (!TmuxPresent()) GTEST_SKIP() << "tmux is not installed";
  test::FrontEndSandbox box;
  const std::string ppd = box.app() + "/long.ppd";
  std::string text = "*PPD-Adobe: \"4.3\"\n*LanguageEncoding: ISOLatin1\n*ModelName: \"Long Laser\"\n";
  for (int i = 1; i <= 30; ++i) {
    const std::string name = "Opt" + std::to_string(i);
    const std::string label = i == 2 ? "Qualit<E9>" : "Feature " + std::to_string(i);
    text += "*OpenUI *" + name + "/" + label + ": PickOne\n*Default" + name + ": A\n*" + name + " A/A: \"\"\n*" +
            name + " B/B: \"\"\n*CloseUI: *" + name + "\n";
  }
  test::WriteFile(ppd, text);
  box.WritePrinterList({"long 127.0.0.9,long " + ppd + " LOCAL_NET"});
  test::WriteFile(box.userDir() + "/a.ps", "%!PS\nshowpage\n");
  std::string command = "env";
  for (const auto& [name, value] : box.Options().env) {
    if (name != "VPrintFileSourceDir") command += " " + name + "=" + value;
  }
  command += " VPrintFileSourceDir=" + box.userDir() + " LC_ALL=C.UTF-8 " + box.app() + "/vprvpxxtty -Plong a.ps";
  Tmux tmux("paged");
  ASSERT_EQ(tmux.Do({"new-session", "-d", "-s", "demo", "-c", box.app(), "-x", "80", "-y", "24",
                     command + " 2>" + box.root() + "/err; echo $? >" + box.root() + "/status"})
                .status,
            0);
  tmux.Do({"set-option", "-t", "demo", "remain-on-exit", "on"});
  ASSERT_TRUE(tmux.WaitForText("-- more:")) << tmux.Screen() << test::ReadFile(box.root() + "/err");
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("Vantra Print Tool v1.00 for Long Laser"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" 1) Feature 1 ............. [1. A]\n 2) Qualit\xc3\xa9 ............... [1. A]\n"), std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("Feature 30"), std::string::npos) << screen;

  tmux.Type("");
  ASSERT_TRUE(tmux.WaitForText("Enter option or s for store settings")) << tmux.Screen();
  screen = tmux.Screen();
  EXPECT_NE(screen.find("Vantra Print Tool v1.00 for Long Laser"), std::string::npos) << screen;
  EXPECT_NE(screen.find("30) Feature 30 ............ [1. A]"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(" 1) Feature 1 "), std::string::npos) << screen;

  // An option typed at the page prompt: Feature 1 steps to B.
  tmux.Type("1");
  ASSERT_TRUE(tmux.WaitForText("-- more:")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText(" 1) Feature 1 ............. [2. B]")) << tmux.Screen();
  tmux.Type("c");  // Cancel, typed at the page prompt too
  // The pane's shell writes the front end's exit status once it has ended:
  // tmux itself is no witness, as it can miss the pane's end (the shell's
  // SIGCHLD may arrive while tmux updates the login records).
  ASSERT_TRUE(test::WaitFor([&] { return !test::ReadFile(box.root() + "/status").empty(); }))
      << tmux.Screen() << test::ReadFile(box.root() + "/err");
  // A request cancelled in the menus ends with 2 and queues nothing.
  EXPECT_EQ(test::ReadFile(box.root() + "/status"), "2\n") << test::ReadFile(box.root() + "/err");
  EXPECT_TRUE(box.SpoolEmpty("long"));
}

}  // namespace
}  // namespace vprint
