// vprvpxxtty as a process on the shapes of printer makers' PPD files and on
// hostile input: the job-control header and end around the PostScript, a
// feature named like its group, a feature opened twice, load warnings,
// settings files with values outside their entries, print to file onto a
// document, a directory as a document, menus longer than 98 entries and
// the settings-file prompt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/frontend_sandbox.hpp"

namespace vprint::test {
namespace {

const std::string kPostscript =
    "%!PS\n/Courier findfont 12 scalefont setfont 72 700 moveto (doc) show showpage\n";
const std::string kJclBegin = "\x1b%-12345X@PJL JOB\n";
const std::string kJclEnd = "\x1b%-12345X@PJL EOJ\n\x1b%-12345X";

class FrontEndMakersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(box_.app() + "/ppd");
    std::vector<std::string> printers;
    for (const char* name : {"jcl", "groupfeature", "openedtwice"}) {
      test::Run({"cp", FixturePath(std::string("ppd/") + name + ".ppd"), Ppd(name)});
    }
    test::Run({"cp", FixturePath("menupath/menus.ppd"), Ppd("lab")});
    WriteLongPpd();
    box_.WritePrinterList({"jcl 127.0.0.9,jcl " + Ppd("jcl") + " LOCAL_NET BannerPageAtBeginning",
                           "grp 127.0.0.9,grp " + Ppd("groupfeature") + " LOCAL_NET",
                           "twice 127.0.0.9,twice " + Ppd("openedtwice") + " LOCAL_NET",
                           "lab 127.0.0.9,lab " + Ppd("lab") + " LOCAL_NET",
                           "long 127.0.0.9,long " + Ppd("long") + " LOCAL_NET"});
    WriteFile(User("a.txt"), "hello\nworld\n");
    WriteFile(User("a.ps"), kPostscript);
  }

  // One hundred features in the root group: more than 98 numbered entries.
  void WriteLongPpd() {
    std::string ppd = "*PPD-Adobe: \"4.3\"\n*ModelName: \"Long Laser\"\n";
    for (int i = 0; i < 100; ++i) {
      const std::string name = "Opt" + std::to_string(i);
      ppd += "*OpenUI *" + name + ": PickOne\n*Default" + name + ": A\n*" + name + " A/A: \"\"\n*" + name +
             " B/B: \"(" + name + " B) pop\"\n*CloseUI: *" + name + "\n";
    }
    WriteFile(Ppd("long"), ppd);
  }

  std::string Ppd(const std::string& name) const { return box_.app() + "/ppd/" + name + ".ppd"; }
  std::string User(const std::string& name) const { return box_.userDir() + "/" + name; }

  void ClearSpool(const std::string& queue) const {
    test::Run({"sh", "-c", "rm -f \"$0\"/[CD]*", box_.spoolDir(queue)});
  }

  FrontEndSandbox box_;
};

// The job-control header (begin, the options in the PPD's order, the switch
// to PostScript), the banner page, the PostScript, then the end sequence.
TEST_F(FrontEndMakersTest, JobControlHeaderOpensTheJobAndTheEndClosesIt) {
  const std::string header = kJclBegin +
                             "@PJL ENTER LANGUAGE=PCL\n!R!CRES;SCRN0;"
                             "@PJL SET RESOLUTION=600\n"
                             "@PJL ENTER LANGUAGE=POSTSCRIPT\n";
  struct Case {
    const char* document;
    std::string start;  // a banner page only before PostScript
    int pages;
  };
  for (const Case& c :
       {Case{"a.ps", "%!PS-Adobe-3.0\r\n/inch", 2}, Case{"a.txt", "%!PS-Adobe-3.0\n%%Title", 1}}) {
    const char* document = c.document;
    const RunResult run = box_.RunAsUser({"-Pjcl", "-n", document});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string job = ReadFile(box_.OnlyJob("jcl"));
    ASSERT_EQ(job.rfind(header + c.start, 0), 0u) << document << "\n" << job;
    ASSERT_EQ(job.substr(job.size() - kJclEnd.size()), kJclEnd) << document;
    const std::string postscript = job.substr(header.size(), job.size() - header.size() - kJclEnd.size());
    EXPECT_FALSE(Has(postscript, "@PJL")) << document;
    EXPECT_FALSE(Has(postscript, "!R!")) << document;
    EXPECT_FALSE(Has(postscript, "\x1b")) << document;
    EXPECT_TRUE(Has(postscript, "%%BeginFeature: *Duplex None\n")) << document;
    EXPECT_FALSE(Has(postscript, "*JCL")) << document;
    const std::string stripped = box_.root() + "/postscript.ps";
    WriteFile(stripped, postscript);
    EXPECT_EQ(GhostscriptPages(stripped), c.pages) << document;
    ClearSpool("jcl");
  }
}

// The group of the same name must not take the constraint lines' lookups:
// they would warn "undefined option" and let both options into the job.
TEST_F(FrontEndMakersTest, FeatureNamedLikeItsGroupKeepsItsConstraints) {
  const RunResult run = box_.RunAsUser({"-Pgrp", "a.ps"}, "1\n1 2\n2 2\ns\np\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(Has(run.err, "WARNING")) << run.err;
  const std::string job = ReadFile(box_.OnlyJob("grp"));
  EXPECT_TRUE(Has(job, "%%BeginFeature: *Finishing RotGr\n")) << job;
  EXPECT_FALSE(Has(job, "*Staple Corner")) << job;
  EXPECT_TRUE(Has(job, "%%BeginFeature: *Staple Off\n")) << job;
}

TEST_F(FrontEndMakersTest, FeatureOpenedTwiceHasOneEntryAndOneBlockAndWarningsAreCounted) {
  const RunResult run = box_.RunAsUser({"-Ptwice", "a.ps"}, "p\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Count(run.out, "Two-Sided"), 1u) << run.out;
  EXPECT_FALSE(Has(run.out, "Duplex Again"));
  // One line counts the warnings and says where to read them.
  EXPECT_TRUE(Has(run.err, "WARNING: " + Ppd("openedtwice") + ": 1 warning(s); \"vpoptions " +
                               Ppd("openedtwice") + "\" lists them\n"))
      << run.err;
  EXPECT_EQ(Count(run.err, "WARNING"), 1u) << run.err;
  const std::string job = ReadFile(box_.OnlyJob("twice"));
  EXPECT_EQ(Count(job, "%%BeginFeature: *Duplex"), 1u);
  EXPECT_TRUE(Has(job, "%%BeginFeature: *Duplex None\n"));
}

TEST_F(FrontEndMakersTest, PrintToFileOntoADocumentIsRefusedAndNothingIsLost) {
  for (const char* document : {"a.ps", "a.txt"}) {
    const std::string before = ReadFile(User(document));
    const RunResult run = box_.RunAsUser({"-Plab", document}, std::string("10 ") + User(document) + "\np\n");
    EXPECT_EQ(run.status, 2) << "nothing was queued: " << run.err;
    EXPECT_TRUE(Has(run.err, "ERROR: " + User(document) + " is a document of this job")) << run.err;
    EXPECT_EQ(ReadFile(User(document)), before) << document;
    EXPECT_TRUE(box_.SpoolEmpty("lab")) << document;
  }
  // The same file under another name (a hard link) is the same document.
  test::Run({"ln", User("a.ps"), User("link.ps")});
  const RunResult linked = box_.RunAsUser({"-Plab", "a.ps"}, "10 " + User("link.ps") + "\np\n");
  EXPECT_TRUE(Has(linked.err, "is a document of this job")) << linked.err;
  EXPECT_EQ(ReadFile(User("a.ps")), kPostscript);
}

TEST_F(FrontEndMakersTest, DirectoryAsDocumentIsRefusedLikeAnUnreadableFile) {
  MakeDirs(User("folder"));
  for (const char* queue : {"-Plab", "-Pjcl"}) {
    const RunResult run = box_.RunAsUser({queue, "-n", "folder"});
    EXPECT_TRUE(Has(run.err, "Error: couldn't open input file " + User("folder"))) << run.err;
    EXPECT_TRUE(box_.SpoolEmpty(queue + 2)) << queue;
  }
}

// Main menu of menus.ppd: 0 PageSize, 1 Duplex, 2 InputSlot, 3 Economode,
// 4 Banner, 5 Finishing, 6 Copies, 7 File Type, 8 Text File Options Menu
// (its entry 6 the margins' unit), 9 Print to file.
TEST_F(FrontEndMakersTest, StoredValuesOutsideTheirEntriesAreReportedAndDefaultsPrint) {
  const std::string settings = User("hostile.settings");
  WriteFile(settings,
            "0[0] 9 0\n1[100000000] 9 0\n2[-3] 9 0\n6[0] 12 0\n7[5] 9 0\n"
            "8{\n6[5] 9 0\n2[0.5x] 13 0\n}\n");
  const RunResult run = box_.RunAsUser({"-Plab", "-n", "-s" + settings, "a.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (int line : {2, 3, 4, 5, 7, 8}) {
    EXPECT_TRUE(Has(run.err, "WARNING: " + settings + "[" + std::to_string(line) + "]: ")) << line << run.err;
  }
  const std::string path = box_.OnlyJob("lab");
  const std::string job = ReadFile(path);
  EXPECT_TRUE(Has(job, "%%BeginFeature: *Duplex None\n")) << job;
  EXPECT_TRUE(Has(job, "%%BeginFeature: *InputSlot Tray1\n"));
  EXPECT_TRUE(Has(job, "<< /NumCopies 1 >> setpagedevice"));
  EXPECT_TRUE(Has(job, "/ip { 36.000000 ")) << "half an inch, the default margin";
  EXPECT_TRUE(Has(job, "(hello) l\n"));
  EXPECT_EQ(GhostscriptPages(path), 1);
}

// Loaded settings that a constraint forbids: the menus show what will be
// printed, and storing them again gives what is printed.
TEST_F(FrontEndMakersTest, ConstraintsApplyToSettingsLoadedForShownMenus) {
  const std::string settings = User("loaded.settings");
  WriteFile(settings, "1[1] 9 0\n2[1] 9 0\n");
  const RunResult run = box_.RunAsUser({"-Plab", "-s" + settings, "a.ps"}, "s\n" + User("again") + "\np\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.out, " 3) Paper Source .......... [1. Tray 1]")) << run.out;
  EXPECT_TRUE(Has(ReadFile(User("again")), "\n2[0] 9 0\n"));
  const std::string job = ReadFile(box_.OnlyJob("lab"));
  EXPECT_TRUE(Has(job, "%%BeginFeature: *Duplex DuplexNoTumble\n"));
  EXPECT_TRUE(Has(job, "%%BeginFeature: *InputSlot Tray1\n"));
}

TEST_F(FrontEndMakersTest, EveryEntryOfAMenuLongerThan98EntriesIsSelectable) {
  const RunResult run = box_.RunAsUser({"-Plong", "a.ps"}, "100 2\n101 4\np\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "100) Opt99 ")) << run.out;
  EXPECT_TRUE(Has(run.out, " p) Print and exit"));
  const std::string job = ReadFile(box_.OnlyJob("long"));
  EXPECT_TRUE(Has(job, "%%BeginFeature: *Opt99 B\n"));
  EXPECT_TRUE(Has(job, "<< /NumCopies 4 >> setpagedevice"));
  const RunResult cancel = box_.RunAsUser({"-Plong", "a.ps"}, "c\n");
  EXPECT_EQ(cancel.status, 2) << "c reaches Cancel (nothing queued), not the end of input";
  EXPECT_FALSE(Has(cancel.out, "queued")) << cancel.out;
}

TEST_F(FrontEndMakersTest, EmptyAnswerAtTheSettingsPromptGoesBack) {
  const RunResult run = box_.RunAsUser({"-Plab", "a.ps"}, "s\n\nc\n");
  EXPECT_EQ(run.status, 2) << "cancelled, nothing queued: " << run.err;
  EXPECT_TRUE(Has(run.out, "Enter the settings file name: "));
  EXPECT_FALSE(Has(run.out, "Invalid character")) << run.out;
  EXPECT_TRUE(box_.SpoolEmpty("lab"));
}

}  // namespace
}  // namespace vprint::test
