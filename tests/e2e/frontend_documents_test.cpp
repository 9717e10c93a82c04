// The documents people print today, through vprvpxxtty run as a process in
// a sandbox: PDF converted to PostScript, Latin-1 and UTF-8 text, file names
// that try to become PostScript, standard input, and what the user learns
// from the exit status and standard output. Every job is interpreted by
// Ghostscript.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/frontend_sandbox.hpp"

namespace vprint::test {
namespace {

// A three-page A4 PDF made by Ghostscript from a small PostScript program.
std::string MakePdf(const std::string& dir) {
  const std::string source = dir + "/pages.ps";
  WriteFile(source,
            "%!PS\n<< /PageSize [595 842] >> setpagedevice\n/Helvetica findfont 24 scalefont setfont\n"
            "1 1 3 { 72 700 moveto (Page ) show 3 string cvs show showpage } for\n");
  const std::string pdf = dir + "/pages.pdf";
  const RunResult made = Run(
      {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, source});
  EXPECT_EQ(made.status, 0) << made.err;
  return pdf;
}

// The page sizes Ghostscript prints the job on, one "w h" line per page;
// "error" when it reports an error.
std::string GhostscriptPageSizes(const std::string& job) {
  const RunResult run =
      Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", "-sPAPERSIZE=letter", "-c",
           "<< /EndPage { exch pop 0 eq { currentpagedevice /PageSize get "
           "{ cvi =only ( ) print } forall (\\n) print true } { false } ifelse } bind >> "
           "setpagedevice",
           "-f", job});
  if (run.status != 0 || Has(run.out + run.err, "Error")) return "error: " + run.out + run.err;
  return run.out;
}

// The text Ghostscript sets on the job's pages (txtwrite), and its messages.
RunResult GhostscriptText(const std::string& job) {
  return Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite", "-sOutputFile=-", job});
}

class FrontEndDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(box_.app() + "/ppd");
    test::Run({"cp", FixturePath("menupath/menus.ppd"), box_.app() + "/ppd/menus.ppd"});
    box_.WritePrinterList(
        {"lab 127.0.0.9,lab " + box_.app() + "/ppd/menus.ppd LOCAL_NET BannerPageAtBeginning Default",
         "plain 127.0.0.9,plain " + box_.app() + "/ppd/menus.ppd LOCAL_NET NoGui"});
  }

  std::string User(const std::string& name) const { return box_.userDir() + "/" + name; }

  // Private conversion directories left in the sandbox's temporary directory.
  std::vector<std::string> LeftTemporaries() const { return ListDir(box_.root() + "/tmp"); }

  FrontEndSandbox box_;
};

TEST_F(FrontEndDocumentsTest, APdfIsConvertedAndTakesTheFeatureCodeOfAPostscriptJob) {
  const std::string pdf = MakePdf(box_.userDir());
  MakeDirs(box_.root() + "/tmp");
  RunOptions options = box_.Options();
  options.env["VPrintFileSourceDir"] = box_.userDir();
  options.env["TMPDIR"] = box_.root() + "/tmp";
  const RunResult run = box_.RunFrontEnd({"-Plab", "-n", "pages.pdf"}, options);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string path = box_.OnlyJob("lab");
  const std::string job = ReadFile(path);
  const size_t header = job.find("%!PS-Adobe-3.0\n%%VNTbegin\n");
  ASSERT_NE(header, std::string::npos) << "a PostScript job header";
  EXPECT_TRUE(Has(job, "%%VNTJOBNAME=" + pdf + "\n"));
  const size_t feature = job.find("%%BeginFeature: *PageSize Letter\n");
  const size_t converted = job.find("%!PS-Adobe-3.0\n", header + 1);
  ASSERT_NE(feature, std::string::npos);
  ASSERT_NE(converted, std::string::npos) << "the converted document follows the setup section";
  EXPECT_LT(feature, converted);
  EXPECT_FALSE(Has(job, "%PDF-")) << "no PDF bytes reach the printer";
  EXPECT_EQ(Count(job, "(User name: "), 1u) << "the banner page applies as for PostScript";
  // The banner page on the printer's paper, then the document's own three
  // A4 pages.
  EXPECT_EQ(GhostscriptPageSizes(path), "612 792 \n595 842 \n595 842 \n595 842 \n");
  EXPECT_TRUE(LeftTemporaries().empty()) << "the private conversion directory is removed";
}

TEST_F(FrontEndDocumentsTest, WithoutGhostscriptAPdfIsRefusedAndNothingIsQueued) {
  MakePdf(box_.userDir());
  // Every command of the machine but gs.
  const std::string bin = box_.root() + "/bin";
  MakeDirs(bin);
  for (const std::string dir : {"/usr/bin", "/bin"}) {
    for (const std::string& name : ListDir(dir)) {
      if (name != "gs" && !FileExists(bin + "/" + name))
        symlink((dir + "/" + name).c_str(), (bin + "/" + name).c_str());
    }
  }
  RunOptions options = box_.Options();
  options.env["VPrintFileSourceDir"] = box_.userDir();
  options.env["PATH"] = bin;
  const RunResult run = box_.RunFrontEnd({"-Plab", "-n", "pages.pdf"}, options);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(
      Has(run.err, "ERROR: " + User("pages.pdf") + " is a PDF document; printing PDF needs Ghostscript (gs)"))
      << run.err;
  EXPECT_FALSE(Has(run.out, "queued"));
  EXPECT_TRUE(box_.SpoolEmpty("lab"));
}

TEST_F(FrontEndDocumentsTest, LatinOneAndUtf8TextPrintTheirLetters) {
  struct Case {
    std::string file;
    std::string text;
    std::string shown;  // as txtwrite gives it back (UTF-8)
  };
  const Case cases[] = {
      {"latin1.txt",
       "caf\xe9 \xdc"
       "ber \xf1"
       "and\xfa\n",
       "café Über ñandú"},
      {"utf8.txt",
       "caf\xc3\xa9 \xc3\x9c"
       "ber \xc3\xb1"
       "and\xc3\xba \xe2\x82\xac"
       "5\n",
       "café Über ñandú ?5"},
  };
  for (const Case& c : cases) {
    WriteFile(User(c.file), c.text);
    const RunResult run = box_.RunAsUser({"-Plab", "-n", c.file});
    ASSERT_EQ(run.status, 0) << c.file << run.err;
    const std::string path = box_.OnlyJob("lab");
    const RunResult text = GhostscriptText(path);
    EXPECT_EQ(text.status, 0) << c.file << text.err;
    EXPECT_FALSE(Has(text.out + text.err, "Error")) << c.file;
    EXPECT_TRUE(Has(text.out, c.shown)) << c.file << ": " << text.out;
    unlink(path.c_str());
    unlink((box_.spoolDir("lab") + "/C" + path.substr(path.rfind('/') + 2)).c_str());
  }
}

// A document name with line feeds must not become PostScript in the job
// header, the text title, the banner page or the separator comment.
TEST_F(FrontEndDocumentsTest, AFileNameCannotBecomePostscript) {
  const std::string evil = "evil\n(INJECTED) print flush\n";
  WriteFile(User(evil + ".txt"), "plain text\n");
  WriteFile(User(evil + ".ps"),
            "%!PS\n/Courier findfont 12 scalefont setfont 72 700 moveto (doc) show showpage\n");
  const RunResult run = box_.RunAsUser({"-Plab", "-n", evil + ".ps", evil + ".txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string path = box_.OnlyJob("lab");
  const std::string job = ReadFile(path);
  EXPECT_TRUE(Has(job, "%%VNTJOBNAME=" + User("evil\\012(INJECTED) print flush\\012.ps") + "\n")) << job;
  EXPECT_TRUE(Has(job, "%%Title: " + User("evil\\012(INJECTED) print flush\\012.txt") + "\n"));
  EXPECT_TRUE(Has(job, "(File Name: evil\\012\\(INJECTED\\) print flush\\012.ps)"));
  const RunResult gs = test::Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", path});
  EXPECT_EQ(gs.status, 0) << gs.out << gs.err;
  EXPECT_FALSE(Has(gs.out + gs.err, "INJECTED")) << gs.out << gs.err;
  EXPECT_FALSE(Has(gs.out + gs.err, "Error")) << gs.out << gs.err;
}

TEST_F(FrontEndDocumentsTest, StandardInputIsReadWholeAndQueuedAsStdin) {
  const std::string text = "from a pipe\n";
  struct Case {
    std::vector<std::string> args;
    std::string queue;
  };
  for (const Case& c : {Case{{"-Pplain"}, "plain"}, Case{{"-Plab", "-n", "-"}, "lab"}}) {
    const RunResult run = box_.RunAsUser(c.args, text);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string path = box_.OnlyJob(c.queue);
    const std::string job = path.substr(path.rfind('/') + 2);
    EXPECT_EQ(job.substr(job.find('.')), ".stdin");
    EXPECT_EQ(run.out.substr(0, 6), "stdin\n");
    EXPECT_TRUE(Has(run.out, c.queue + ": queued " + job + "\n")) << run.out;
    const std::string data = ReadFile(path);
    if (c.queue == "plain") {
      EXPECT_EQ(data, text) << "copied as it is without menus";
    } else {
      EXPECT_TRUE(Has(data, "%%Title: stdin\n"));
      EXPECT_TRUE(Has(data, "(from a pipe) l\n"));
      EXPECT_TRUE(Has(GhostscriptText(path).out, "from a pipe"));
    }
  }
  // A PDF on standard input is converted like a PDF file.
  const RunResult pdf = box_.RunAsUser({"-Plab", "-n", "-"}, ReadFile(MakePdf(box_.userDir())));
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  const auto jobs = box_.JobFiles("lab", 'D');
  ASSERT_EQ(jobs.size(), 2u);
  bool converted = false;
  for (const auto& name : jobs) converted |= Has(ReadFile(box_.spoolDir("lab") + "/" + name), "%%Page: 3");
  EXPECT_TRUE(converted);
  // An empty pipe is no document: the usage text, status 1.
  const RunResult empty = box_.RunAsUser({"-Pplain"}, "");
  EXPECT_EQ(empty.status, 1);
  EXPECT_TRUE(Has(empty.err, "The following formats are supported"));
}

// User mode tells what happened: the queued job's name that vprm takes, or
// a non-zero status when nothing was queued. The print services' modes keep
// status 0.
TEST_F(FrontEndDocumentsTest, ExitStatusSaysWhetherAJobWasQueued) {
  WriteFile(User("a.txt"), "a\n");
  const RunResult queued = box_.RunAsUser({"-Pplain", "a.txt"});
  EXPECT_EQ(queued.status, 0) << queued.err;
  const auto control = box_.JobFiles("plain", 'C');
  ASSERT_EQ(control.size(), 1u);
  EXPECT_EQ(queued.out, User("a.txt") + "\nplain: queued " + control[0].substr(1) + "\n");

  EXPECT_EQ(box_.RunAsUser({"-Pplain", "missing.txt"}).status, 2);
  EXPECT_EQ(box_.RunAsUser({"-Pplain", "-x", "a.txt"}).status, 1);
  RunOptions options = box_.Options();
  options.env["VPrintPrinter"] = box_.app() + "/plain";
  options.env["VPrintUser_name"] = "host9!bob";
  const RunResult interface = box_.RunFrontEnd({"-dplain", "-n", "-i", User("missing.txt")}, options);
  EXPECT_EQ(interface.status, 0);
  EXPECT_FALSE(Has(interface.out, "queued"));
  EXPECT_EQ(box_.JobFiles("plain", 'C').size(), 1u) << "only the first job";
}

}  // namespace
}  // namespace vprint::test
