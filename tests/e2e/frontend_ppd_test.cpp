// vprvpxxtty as a process on printers whose PPD file is no PPD or was cut
// short (refused with the file and line, nothing queued), and on stored
// settings whose choices depend on each other (the job the menus give).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/frontend_sandbox.hpp"

namespace vprint::test {
namespace {

const std::string kPostscript =
    "%!PS\n/Courier findfont 12 scalefont setfont 72 700 moveto (doc) show showpage\n";

class FrontEndPpdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(box_.app() + "/ppd");
    test::Run({"cp", FixturePath("constraints/chain.ppd"), Ppd("chain")});
    WriteFile(Ppd("empty"), "");
    WriteFile(Ppd("binary"),
              "*PPD-Adobe: \"4.3\"\n\x7f"
              "ELF" +
                  std::string(4, '\0') + "\n");
    WriteFile(Ppd("notppd"), "%!PS-Adobe-3.0\n*OpenUI *A: PickOne\n");
    WriteFile(Ppd("cutvalue"), "*PPD-Adobe: \"4.3\"\n*OpenUI *A: PickOne\n*A X: \"(x)\n pop");
    WriteFile(Ppd("cutfeature"), "*PPD-Adobe: \"4.3\"\n*OpenUI *A: PickOne\n*A X: \"(x) pop\"\n");
    std::vector<std::string> printers;
    for (const char* name : {"chain", "empty", "binary", "notppd", "cutvalue", "cutfeature"}) {
      printers.push_back(std::string(name) + " 127.0.0.9," + name + " " + Ppd(name) + " LOCAL_NET");
    }
    box_.WritePrinterList(printers);
    WriteFile(User("a.ps"), kPostscript);
  }

  std::string Ppd(const std::string& name) const { return box_.app() + "/ppd/" + name + ".ppd"; }
  std::string User(const std::string& name) const { return box_.userDir() + "/" + name; }

  FrontEndSandbox box_;
};

TEST_F(FrontEndPpdTest, PpdThatIsNoPpdOrCutShortIsRefusedWithFileAndLine) {
  struct Case {
    const char* queue;
    int line;
    const char* why;
  };
  const Case cases[] = {
      {"empty", 1, "the file is empty, not a PPD file"},
      {"binary", 2, "a NUL byte: binary data, not a PPD file"},
      {"notppd", 1, "the first line is not *PPD-Adobe: not a PPD file"},
      {"cutvalue", 3, "the file ends inside the quoted value that starts here"},
      {"cutfeature", 2, "the file ends inside the feature opened here (no *CloseUI)"},
  };
  for (const Case& c : cases) {
    const RunResult run = box_.RunAsUser({std::string("-P") + c.queue, "-n", "a.ps"});
    EXPECT_EQ(run.status, 2) << c.queue;
    const std::string ppd = Ppd(c.queue);
    EXPECT_TRUE(Has(run.err, "ERROR: " + ppd + "[" + std::to_string(c.line) + "]: " + c.why + "\n"))
        << run.err;
    EXPECT_TRUE(box_.SpoolEmpty(c.queue)) << c.queue;
  }
}

// Settings stored from the menus (feeder installed in its sub-menu, then
// its tray chosen; staples, which move the output device, which moves the
// output tray), printed without menus: the job the menus gave.
TEST_F(FrontEndPpdTest, StoredSettingsPrintTheMenusChoicesWithConstraintsSettled) {
  // Main menu: 1 InputSlot, 2 Finisher, 3 OutputBin, 4 Staple, 5 Jog,
  // 6 MediaType, 7 Installed Options; in it 1 Option20.
  const std::string answers = "7\n1 2\ns\n1 2\n4 2\ns\n" + User("stored") + "\np\n";
  const RunResult menus = box_.RunAsUser({"-Pchain", "a.ps"}, answers);
  ASSERT_EQ(menus.status, 0) << menus.err;
  const std::string menuJob = ReadFile(box_.OnlyJob("chain"));
  for (const char* expected : {"*InputSlot Feeder\n", "*Option20 One\n", "*Finisher Stapler\n",
                               "*OutputBin Top\n", "*Staple Corner\n"}) {
    EXPECT_TRUE(Has(menuJob, std::string("%%BeginFeature: ") + expected)) << expected << menuJob;
  }
  test::Run({"sh", "-c", "rm -f \"$0\"/[CD]*", box_.spoolDir("chain")});

  const RunResult stored = box_.RunAsUser({"-Pchain", "-n", "-s" + User("stored"), "a.ps"});
  ASSERT_EQ(stored.status, 0) << stored.err;
  const std::string storedJob = ReadFile(box_.OnlyJob("chain"));
  for (const char* expected : {"*InputSlot Feeder\n", "*Option20 One\n", "*Finisher Stapler\n",
                               "*OutputBin Top\n", "*Staple Corner\n"}) {
    EXPECT_TRUE(Has(storedJob, std::string("%%BeginFeature: ") + expected)) << expected << storedJob;
  }
}

// A stored print-to-file name that is refused (over the length limit, or
// with a character a file name here may not hold) does not send the job to
// the printer instead: nothing is queued.
TEST_F(FrontEndPpdTest, RefusedStoredPrintToFileNameQueuesNothing) {
  // Main menu entry 10 is Print to file (after the features, Copies,
  // File Type and the Text File Options Menu).
  for (const std::string& name : {"/" + std::string(300, 'x'), std::string("/tmp/no;name")}) {
    const std::string settings = User("tofile");
    WriteFile(settings, "10[" + name + "] 10 0\n");
    const RunResult run = box_.RunAsUser({"-Pchain", "-n", "-s" + settings, "a.ps"});
    EXPECT_EQ(run.status, 2) << name;
    EXPECT_TRUE(Has(run.err, "WARNING: " + settings + "[1]: ")) << run.err;
    EXPECT_TRUE(
        Has(run.err, "ERROR: the stored print-to-file name is refused; the job is not printed instead\n"))
        << run.err;
    EXPECT_TRUE(box_.SpoolEmpty("chain"));
  }
}

}  // namespace
}  // namespace vprint::test
