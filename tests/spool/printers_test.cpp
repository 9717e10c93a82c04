// Printer list lookups against small lists in a temporary installation.
#include "spool/printers.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>

#include "common/seams.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::TempDir;
using test::WriteFile;

// The second line ends with the switch word Default, which makes b the default queue.
constexpr char kTwoQueues[] = "a p1 a.ppd NIS\nb p2 b.ppd DIRECT Default\n";

// An installation directory "app" with the printer list beside it, made the
// working directory (GetConfig takes the tool path from there).
class PrinterListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPrinterState();
    test::MakeDirs(tmp_ / "app");
    // savedCwd_ holds 4096 bytes; a longer working directory makes getcwd return null and stops
    // the test here.
    ASSERT_NE(getcwd(savedCwd_, sizeof savedCwd_), nullptr);
    ASSERT_EQ(chdir((tmp_ / "app").c_str()), 0);
    SetToolPath((tmp_ / "app").c_str());  // FindPrinter's callers set it
  }
  // The working directory is restored before tmp_ is removed, since the test body leaves it inside
  // tmp_.
  void TearDown() override {
    ASSERT_EQ(chdir(savedCwd_), 0);
    ResetPrinterState();
  }
  void WriteList(const std::string& text) { WriteFile(tmp_ / "M6zzprinters", text); }
  // A null string compares as "(null)", so an unset field can be checked like any other text.
  static std::string Str(const PoolStr& s) { return s ? s.get() : "(null)"; }

  TempDir tmp_;
  char savedCwd_[4096];
};

TEST_F(PrinterListTest, GetConfigTakesDefaultOrAskedQueue) {
  struct Case {
    const char* asked;
    const char *queue, *printer, *defaultQueue;
  } cases[] = {
      {nullptr, "b", "p2", "b"},  // no queue asked: the default line's entry
      {"a", "a", "p1", "b"},      // search reads on to the default line
  };
  WriteList(kTwoQueues);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked ? c.asked : "(none)");
    // Printer state is global; resetting per case keeps one case's queue and fields from reaching
    // the next.
    ResetPrinterState();
    SetPrinterQueue(c.asked);
    ASSERT_EQ(GetConfig(0), 0);
    EXPECT_EQ(Str(Printer().pPrinterQueue), c.queue);
    EXPECT_EQ(Str(Printer().pPrinterName), c.printer);
    EXPECT_EQ(Str(Printer().pDefaultPrinterQueue), c.defaultQueue);
    EXPECT_EQ(Str(Printer().pToolPath), tmp_ / "app");
  }
}

TEST_F(PrinterListTest, MissingEntryReturnsOrEnds) {
  WriteList(kTwoQueues);
  SetPrinterQueue("c");
  testing::internal::CaptureStderr();
  EXPECT_EQ(GetConfig(kConfigReturnIfMissing), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: no printer configuration file entry for c\n");
  // EXPECT_EXIT runs the call in a child; the configuration error still ends it with status 0.
  EXPECT_EXIT(GetConfig(0), testing::ExitedWithCode(0), "no printer configuration file entry for c");

  WriteList("a p1 a.ppd NIS\n");
  // The reset also clears the asked queue "c", so GetConfig now looks for the default line, which
  // this list lacks, and gives the other message.
  ResetPrinterState();
  testing::internal::CaptureStderr();
  EXPECT_EQ(GetConfig(kConfigReturnIfMissing), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: no default printer configuration file entry\n");
}

TEST_F(PrinterListTest, RepeatedQueueLinesAreTakenInTurnUntilDefaultKnown) {
  WriteList(
      "a h1,s1 x.ppd NIS BannerPageAtEnd\n"
      "a h2 y.ppd DIRECT\n"
      "b p b.ppd NIS Default\n"
      "a h3 z.ppd SERVER\n");
  SetPrinterQueue("a");
  ASSERT_EQ(GetConfig(0), 0);
  // Line 2 replaced line 1's fields but not its switches; the search stopped
  // at the default line, before line 4.
  EXPECT_EQ(Str(Printer().pPrinterName), "h2");
  // With no comma in the printer word, the path is the same as the name.
  EXPECT_EQ(Str(Printer().pPrinterPath), "h2");
  EXPECT_EQ(Str(Printer().pPPDFile), "y.ppd");
  EXPECT_EQ(Str(Printer().pConnType), "DIRECT");
  EXPECT_EQ(Printer().flEndBannerPage, 1);
}

TEST_F(PrinterListTest, PrinterWordSplitsAtFirstComma) {
  WriteList("q host9,spool9,x m.ppd NIS\nr host9 m.ppd LOCAL_NET\n");
  ASSERT_EQ(FindPrinter("q"), 1);
  EXPECT_EQ(Str(Printer().pPrinterName), "host9");
  // "host9,spool9,x" splits only at its first comma: the name is host9 and the rest, commas and
  // all, is the path.
  EXPECT_EQ(Str(Printer().pPrinterPath), "spool9,x");
  ASSERT_EQ(FindPrinter("r"), 1);
  EXPECT_EQ(Str(Printer().pPrinterName), "host9");
  EXPECT_EQ(Str(Printer().pPrinterPath), "host9");
}

TEST_F(PrinterListTest, FindPrinterTakesFirstLineAndIgnoresDefault) {
  // The second line starts with a space and uses a tab, and still matches "a"; FindPrinter returns
  // 1 on the first matching line, 0 when none matches, and never records the Default line on x.
  WriteList("x p0 d.ppd NIS Default\n a\tp1 a.ppd NIS\na p2 b.ppd NIS\n");
  ASSERT_EQ(FindPrinter("a"), 1);
  EXPECT_EQ(Str(Printer().pPrinterName), "p1");
  EXPECT_EQ(Str(Printer().pDefaultPrinterQueue), "(null)");
  EXPECT_EQ(FindPrinter("nosuch"), 0);
}

TEST_F(PrinterListTest, BrokenConfigurationEndsWithItsMessage) {
  // A line with three words lacks its connection type, which ends the process rather than
  // returning.
  WriteList("a p1 a.ppd\n");
  EXPECT_EXIT(FindPrinter("a"), testing::ExitedWithCode(0), "invalid printer configuration file entry");
  unlink((tmp_ / "M6zzprinters").c_str());
  EXPECT_EXIT(FindPrinter("a"), testing::ExitedWithCode(0), "couldn't open printer config file M6zzprinters");
  EXPECT_EXIT(GetQueueList(), testing::ExitedWithCode(0), "couldn't open printer config file M6zzprinters");
}

// The same lookups for a tool that must fail with a status: every outcome
// is returned, and only a found entry is taken.
TEST_F(PrinterListTest, QueueLookupReturnsWhatFindPrinterWouldEndOn) {
  WriteList("a p1 a.ppd NIS\nshort p2 b.ppd\nshort p3 c.ppd NIS\n");
  const std::pair<const char*, QueueLookup> cases[] = {
      {"a", QueueLookup::kFound},
      {"short", QueueLookup::kIncomplete},  // its first line is the one the tools would take
      {"nosuch", QueueLookup::kUnknown},
      {nullptr, QueueLookup::kUnknown},
  };
  for (const auto& [queue, result] : cases) EXPECT_EQ(FindQueueEntry(queue), result) << (queue ? queue : "null");
  // The cases run in order with "a" first, and p1 is still there after the incomplete, unknown and
  // null lookups.
  EXPECT_EQ(Str(Printer().pPrinterName), "p1");
  EXPECT_STREQ(QueueLookupMessage(QueueLookup::kIncomplete), "Error: invalid printer configuration file entry\n");
  unlink((tmp_ / "M6zzprinters").c_str());
  // A missing list is returned as kNoList, where FindPrinter ends the process.
  EXPECT_EQ(FindQueueEntry("a"), QueueLookup::kNoList);
  EXPECT_STREQ(QueueLookupMessage(QueueLookup::kNoList), "Error: couldn't open printer config file M6zzprinters\n");
}

TEST_F(PrinterListTest, DotConfigNamesQueueAndToolPath) {
  // The filter runs in some spool directory; .config points at the installation.
  TempDir lpdSpool;
  ASSERT_EQ(chdir(lpdSpool.path().c_str()), 0);
  WriteList(kTwoQueues);
  // The first .config line gives queue and tool path separated by a tab; the second line is not
  // read.
  WriteFile(lpdSpool / ".config", "a\t" + (tmp_ / "app") + "\nignored\n");
  ASSERT_EQ(GetConfig(kConfigReadDotConfig), 0);
  EXPECT_EQ(Str(Printer().pPrinterQueue), "a");
  EXPECT_EQ(Str(Printer().pToolPath), tmp_ / "app");

  WriteFile(lpdSpool / ".config", "a\n");
  EXPECT_EXIT(GetConfig(kConfigReadDotConfig), testing::ExitedWithCode(0),
              "invalid printer configuration file entry");
  // An empty .config gets the same message as one that could not be opened.
  WriteFile(lpdSpool / ".config", "");
  EXPECT_EXIT(GetConfig(kConfigReadDotConfig), testing::ExitedWithCode(0),
              "couldn't open printer config file .config");
}

TEST_F(PrinterListTest, QueueListHoldsEveryFirstWord) {
  WriteList(kTwoQueues);
  // Each first word is added with a leading space; a list of blank or whitespace-only lines gives
  // null instead of an empty string.
  EXPECT_EQ(Str(GetQueueList()), " a b");
  WriteList("\n  \n");
  EXPECT_EQ(Str(GetQueueList()), "(null)");
}

// After a reset only useGui is 1; NoGui clears it, each banner word sets the banner switch and its
// own side, and every other word, including "nogui" and "Banner" which differ from exact words,
// changes nothing.
TEST(PrinterOptions, WordsSetOnlyTheirSwitches) {
  struct Case {
    const char* word;
    int useGui, banner, begin, end;
  } cases[] = {
      {"NoGui", 0, 0, 0, 0},
      {"BannerPageAtBeginning", 1, 1, 1, 0},
      {"BannerPageAtEnd", 1, 1, 0, 1},
      {"Tray2", 1, 0, 0, 0},
      {"Tty", 1, 0, 0, 0},
      {"Default", 1, 0, 0, 0},
      {"nogui", 1, 0, 0, 0},
      {"Banner", 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    ResetPrinterState();
    SetPrinterOption(c.word);
    const PrinterState& p = Printer();
    EXPECT_EQ((std::array{p.flUseGui, p.flBannerPage, p.flBegBannerPage, p.flEndBannerPage}),
              (std::array{c.useGui, c.banner, c.begin, c.end}));
  }
  ResetPrinterState();
}

// The product directory is the PPD's parent, or the directory above it when that parent is named
// ppd: /opt/suite/vpxx/ppd gives vpxx, /opt/ppds gives ppds, /opt/ppd/sub gives sub; the spool
// name, when given, follows after a slash.
TEST(SpoolPath, ProductComesFromThePpdDirectory) {
  struct Case {
    const char* ppd;
    const char* spoolName;
    const char* expected;  // below the spool root
  } cases[] = {
      {"/opt/suite/vpxx/ppd/model.ppd", "spool9", "/vpxx/spool9"},
      {"/opt/suite/vpxx/ppd/model.ppd", nullptr, "/vpxx"},
      {"/opt/ppds/model.ppd", "s", "/ppds/s"},
      {"/opt/ppd/sub/model.ppd", "s", "/sub/s"},  // only the last component counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppd);
    ResetPrinterState();
    Printer().pPPDFile.reset(SaveStr("%s", c.ppd));
    std::string expected = SysPath("/var/spool/Vantra") + c.expected;
    // GetSpoolPath also prints the path with a newline, so standard output is captured and checked
    // too.
    testing::internal::CaptureStdout();
    PoolStr path = GetSpoolPath(c.spoolName);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected + "\n");
    ASSERT_TRUE(path);
    EXPECT_EQ(std::string(path.get()), expected);
  }
  ResetPrinterState();
}

}  // namespace
}  // namespace vprint
