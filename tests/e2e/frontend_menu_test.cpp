// vprvpxxtty on printers with menus, run as a process in a sandbox without
// the daemon: the feature menus answered through standard input or applied
// from stored settings, settings mode, banner pages, print to file, cancel,
// and filter-mode requests. Job streams are checked byte for byte where the
// layout matters and through Ghostscript for the rest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/frontend_sandbox.hpp"

namespace vprint::test {
namespace {

const std::string kBannerStart = "%!PS-Adobe-3.0\r\n/inch { 72 mul } def\r\n";
const std::string kPrinterReady =
    "\x1b"
    "E printer-ready\n";
const std::string kPostscript =
    "%!PS\n/Courier findfont 12 scalefont setfont 72 700 moveto (doc) show showpage\n";

class FrontEndMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(box_.app() + "/ppd");
    test::Run({"cp", FixturePath("menupath/menus.ppd"), ppd()});
    box_.WritePrinterList({"lab 127.0.0.9,lab " + ppd() + " LOCAL_NET BannerPageAtBeginning Default",
                           "tail 127.0.0.9,tail " + ppd() + " LOCAL_NET BannerPageAtEnd",
                           "broken 127.0.0.9,broken " + box_.app() + "/ppd/none.ppd LOCAL_NET"});
    WriteFile(User("a.txt"), "hello\nworld\n");
    WriteFile(User("a.ps"), kPostscript);
    WriteFile(User("b.pcl"), kPrinterReady);
  }

  std::string ppd() const { return box_.app() + "/ppd/menus.ppd"; }
  std::string User(const std::string& name) const { return box_.userDir() + "/" + name; }

  // Options of a run whose menus read the given answers; the stand-in clear
  // keeps the screens free of terminal codes.
  RunOptions Answers(const std::string& input) const {
    RunOptions options = box_.Options();
    options.env["VPrintFileSourceDir"] = box_.userDir();
    options.env["PATH"] = FixturePath("menu/bin") + ":" + std::getenv("PATH");
    options.input = input;
    return options;
  }
  RunResult RunWith(const std::vector<std::string>& args, const std::string& input = "") const {
    return box_.RunFrontEnd(args, Answers(input));
  }

  FrontEndSandbox box_;
};

TEST_F(FrontEndMenuTest, ChoicesMadeInTheMenusReachTheConvertedTextJob) {
  const RunResult run = RunWith({"-Plab", "a.txt"}, "2 2\n7 3\np\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(
      Has(run.out, "Vantra Print Tool v1.00 for Lab Laser 9\nPRINTER: lab\tDOCUMENT: " + User("a.txt")));
  EXPECT_TRUE(Has(run.out, " 2) Two-Sided ............. [2. Long Edge]")) << run.out;
  EXPECT_TRUE(Has(run.out, " 8) File Type ............. [2. Text]"));
  const std::string path = box_.OnlyJob("lab");
  const std::string job = ReadFile(path);
  EXPECT_EQ(job.rfind("%!PS-Adobe-3.0\n", 0), 0u) << "text gets no banner page";
  EXPECT_TRUE(Has(job, "%%BeginFeature: *Duplex DuplexNoTumble\n"));
  EXPECT_TRUE(Has(job, "<< /NumCopies 3 >> setpagedevice"));
  EXPECT_FALSE(Has(job, "PageRegion"));
  EXPECT_TRUE(Has(job, "(hello) l\n(world) l\n"));
  EXPECT_EQ(GhostscriptPages(path), 1);
}

// PCL/Other chosen for the first document: the banner page already written
// goes, the document is copied as it is, and a later text document of the
// request is still converted.
TEST_F(FrontEndMenuTest, PrinterReadyChoiceDropsTheBannerAndLaterDocumentsKeepTheirType) {
  const RunResult run = RunWith({"-Plab", "a.ps", "a.txt"}, "8 3\np\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string job = ReadFile(box_.OnlyJob("lab"));
  EXPECT_EQ(job.rfind(kPostscript + "%!PS-Adobe-3.0\n%%Title: " + User("a.txt") + "\n", 0), 0u) << job;
  EXPECT_TRUE(Has(job, "(hello) l\n(world) l\n"));
}

TEST_F(FrontEndMenuTest, CancelLeavesNoJobBehind) {
  const RunResult run = RunWith({"-Plab", "a.ps"}, "2 2\nc\n");
  EXPECT_EQ(run.status, 2) << "nothing was queued: " << run.err;
  EXPECT_TRUE(box_.SpoolEmpty("lab"));
}

TEST_F(FrontEndMenuTest, PrintToFileWritesTheDocumentOnceAndQueuesNothing) {
  const std::string chosen = User("out.ps");
  const RunResult run = RunWith({"-Plab", "a.ps"}, "10 " + chosen + "\np\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(box_.SpoolEmpty("lab"));
  const std::string job = ReadFile(chosen);
  EXPECT_EQ(Count(job, kPostscript), 1u);
  EXPECT_EQ(job.find(kBannerStart), std::string::npos) << "the banner went with the spool file";
  EXPECT_EQ(GhostscriptPages(chosen), 1);
}

// The front end runs in the installation directory; names typed at the
// settings and print-to-file prompts are the user's, taken in the directory
// the command was run from.
TEST_F(FrontEndMenuTest, RelativeNamesAtThePromptsAreTakenInTheUsersDirectory) {
  const RunResult run = RunWith({"-Plab", "a.ps"}, "s\nmy.settings\n10 out.ps\np\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "settings stored in " + User("my.settings") + "\n")) << run.out;
  EXPECT_FALSE(ReadFile(User("my.settings")).empty());
  EXPECT_FALSE(FileExists(box_.app() + "/my.settings"));
  EXPECT_EQ(Count(ReadFile(User("out.ps")), kPostscript), 1u);
  EXPECT_FALSE(FileExists(box_.app() + "/out.ps"));
  EXPECT_TRUE(box_.SpoolEmpty("lab"));
}

TEST_F(FrontEndMenuTest, MissingPpdFileEndsTheRequestWithNothingQueued) {
  const RunResult run = RunWith({"-Pbroken", "-n", "a.ps"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Has(run.err, "ERROR: couldn't open")) << run.err;
  EXPECT_TRUE(box_.SpoolEmpty("broken"));
}

// Settings stored in settings mode (a main-menu choice, a sub-menu saved
// with s, File Type Text and a left margin of one inch), then applied
// without menus.
TEST_F(FrontEndMenuTest, SettingsFromSettingsModeApplyWithoutMenus) {
  RunOptions options = Answers("2 2\n6\n1\ns\n8 2\n9\n5 1\ns\ns\n");
  options.cwd = box_.userDir();
  const RunResult settings = box_.RunFrontEnd({"-gs" + ppd()}, options);
  ASSERT_EQ(settings.status, 0) << settings.err;
  EXPECT_TRUE(Has(settings.out, "Vantra Print Tool v1.00 for Lab Laser 9\n\n"));
  EXPECT_FALSE(Has(settings.out, "Print and exit"));
  EXPECT_TRUE(Has(settings.out, "Enter option or s for store settings in a file: "));
  ASSERT_TRUE(FileExists(User(".settings")));

  // The stored File Type says Text, but a document that starts with "%!"
  // stays PostScript.
  const RunResult run = RunWith({"-Plab", "-n", "-s" + User(".settings"), "a.ps"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(Has(run.out, "Enter option"));
  const std::string path = box_.OnlyJob("lab");
  const std::string job = ReadFile(path);
  EXPECT_EQ(job.rfind(kBannerStart, 0), 0u);
  EXPECT_TRUE(Has(job, "%%BeginFeature: *Duplex DuplexNoTumble\n"));
  EXPECT_TRUE(Has(job, "%%BeginFeature: *Staple Corner\n"));
  EXPECT_TRUE(Has(job, kPostscript)) << "written as PostScript, not converted";
  EXPECT_EQ(GhostscriptPages(path), 2);
  test::Run({"rm", path, box_.spoolDir("lab") + "/C" + path.substr(path.rfind('/') + 2)});

  const RunResult text = RunWith({"-Plab", "-n", "-s" + User(".settings"), "a.txt"});
  ASSERT_EQ(text.status, 0) << text.err;
  const std::string converted = ReadFile(box_.OnlyJob("lab"));
  EXPECT_TRUE(Has(converted, "/ip { 72.000000 ")) << converted;
  EXPECT_TRUE(Has(converted, "%%BeginFeature: *Staple Corner\n"));
}

TEST_F(FrontEndMenuTest, InterfaceRequestOfTwoDocumentsHasOneBannerAndFeatureCodeOnce) {
  RunOptions options = Answers("");
  options.env["VPrintPrinter"] = box_.app() + "/lab";
  options.env["VPrintUser_name"] = "host9!bob";
  options.env["VPrintTitle"] = "Quarter (3)";
  options.env["VPrintCopies"] = "1";
  const RunResult run = box_.RunFrontEnd({"-dlab", "-n", "-i", User("a.ps"), User("a.ps")}, options);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "PrinterModel = Lab Laser 9\n"));
  const std::string path = box_.OnlyJob("lab");
  const std::string job = ReadFile(path);
  EXPECT_EQ(job.rfind(kBannerStart, 0), 0u);
  EXPECT_EQ(Count(job, kBannerStart), 1u);
  EXPECT_TRUE(Has(job,
                  "(User name: bob) 1.25 7 tl\r\n(File Name: Quarter \\(3\\)) 1.25 6 tl\r\n(Title: Quarter "
                  "\\(3\\)) 1.25 5 tl\r\n"
                  "(Host: host9) 1.25 4 tl\r\n"));
  EXPECT_EQ(Count(job, "%%BeginFeature: *PageSize Letter"), 1u);
  EXPECT_EQ(Count(job, kPostscript), 2u);
  EXPECT_LT(job.find("%%BeginFeature: *PageSize"), job.find(kPostscript));
  EXPECT_EQ(GhostscriptPages(path), 3);
}

TEST_F(FrontEndMenuTest, EndBannerFollowsOnlyAPostscriptLastDocument) {
  struct Case {
    std::string last;
    bool banner;
  };
  for (const Case& c : {Case{"a.ps", true}, Case{"b.pcl", false}}) {
    const RunResult run = RunWith({"-Ptail", "-n", "a.txt", c.last});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string path = box_.OnlyJob("tail");
    const std::string job = ReadFile(path);
    EXPECT_EQ(Has(job, kBannerStart), c.banner) << c.last;
    if (c.banner) {
      EXPECT_EQ(Count(job, kBannerStart), 1u);
      EXPECT_EQ(job.substr(job.size() - 10), "showpage\r\n");
      EXPECT_EQ(GhostscriptPages(path), 3);
    } else {
      EXPECT_EQ(job.substr(job.size() - kPrinterReady.size()), kPrinterReady);
    }
    test::Run({"sh", "-c", "rm -f \"$0\"/[CD]*", box_.spoolDir("tail")});
  }
}

// The BSD spooler's view: a spool directory of its own with ".config",
// "./lock", the request's control file and its documents A (text), B
// (printer-ready data) and C (PostScript).
class FilterMenuTest : public FrontEndMenuTest {
 protected:
  void SetUp() override {
    FrontEndMenuTest::SetUp();
    MakeDirs(lpd());
    WriteFile(lpd() + "/.config", "tail " + box_.app() + "\n");
    WriteFile(lpd() + "/lock", "4711\ncfA017host1\n");
    std::string control = "Hhost1\nPbob\nJreport\n";
    for (const char* doc : {"dfA017host1", "dfB017host1", "dfC017host1"}) {
      control += std::string("f") + doc + "\nN" + doc + "\n";
    }
    WriteFile(lpd() + "/cfA017host1", control);
    WriteFile(lpd() + "/dfA017host1", "first text\n");
    WriteFile(lpd() + "/dfB017host1", kPrinterReady);
    WriteFile(lpd() + "/dfC017host1", kPostscript);
  }
  std::string lpd() const { return box_.root() + "/lpd"; }
  RunOptions InLpd(const std::string& input = "") const {
    RunOptions options = Answers(input);
    options.cwd = lpd();
    return options;
  }
};

// The documents of one request end up in one job.
TEST_F(FilterMenuTest, RequestOfThreeDocumentsBecomesOneJob) {
  const std::string lpd = this->lpd();
  // lpd gives the filter each document on standard input.
  for (const char* next : {"2\n", "3\n"}) {
    const RunResult run = box_.RunFrontEnd(
        {"-f", "-n"}, InLpd(ReadFile(lpd + (*next == '2' ? "/dfA017host1" : "/dfB017host1"))));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string state = ReadFile(lpd + "/.multiprint");
    EXPECT_EQ(state.substr(0, 12 + 2), std::string("cfA017host1\n") + next);
    EXPECT_TRUE(box_.JobFiles("tail", 'C').empty());
  }
  const RunResult last = box_.RunFrontEnd({"-f", "-n"}, InLpd(ReadFile(lpd + "/dfC017host1")));
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_FALSE(FileExists(lpd + "/.multiprint"));
  const std::string job = ReadFile(box_.OnlyJob("tail"));
  const size_t separator = job.find("(first text) l\n");
  ASSERT_NE(separator, std::string::npos) << job;
  EXPECT_EQ(Count(job, "\n%%File: "), 1u) << "printer-ready data gets no separator";
  EXPECT_TRUE(Has(job,
                  "%%EOF\n\n%%File: stdin\n\x1b"
                  "E printer-ready\n%!PS-Adobe-3.0\n"))
      << job;
  EXPECT_TRUE(Has(job, kPostscript));
  EXPECT_EQ(job.substr(job.size() - 10), "showpage\r\n") << "the end banner comes with the last run";
}

// A request whose first document cannot be printed (lpd gave an empty
// one) is dropped: the later runs write nothing, and nothing is queued. A
// filter has no terminal for menus; its standard input is the document.
TEST_F(FilterMenuTest, DroppedRequestLeavesNothingBehind) {
  const RunResult first = box_.RunFrontEnd({"-f", "-n"}, InLpd(""));
  EXPECT_TRUE(Has(first.err, "stdin is empty")) << first.err;
  for (const char* doc : {"/dfB017host1", "/dfC017host1"}) {
    const RunResult later = box_.RunFrontEnd({"-f", "-n"}, InLpd(ReadFile(lpd() + doc)));
    ASSERT_EQ(later.status, 0) << later.err;
  }
  EXPECT_TRUE(box_.SpoolEmpty("tail"));
  EXPECT_FALSE(FileExists(lpd() + "/.multiprint"));
}

}  // namespace
}  // namespace vprint::test
