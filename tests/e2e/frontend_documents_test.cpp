// The documents people print today, through vprvpxxtty run as a process in
// a sandbox: PDF converted to PostScript, Latin-1 and UTF-8 text, file names
// that try to become PostScript, standard input, and what the user learns
// from the exit status and standard output. Every job is interpreted by
// Ghostscript.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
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
       "café Über ñandú €5"},
      {"typographic.txt",
       "\xe2\x80\x9cSo\xe2\x80\x9d \xe2\x80\x94 it\xe2\x80\x99s \xe2\x80\xa2 \xe2\x80\xa6 \xe2\x84\xa2 "
       "\xc5\x92 \xc5\xbd \xc6\x92 \xe2\x80\xb0 e\xcc\x81t\xc3\xa9 \xe2\x9c\x93\n",
       "“So” — it’s • … ™ Œ Ž ƒ ‰ été ?"},
      {"windows-1252.txt", "\x93hello\x94 \x96 it\x92s \x85 \x80 \x8a\x9a \x9f\n", "“hello” – it’s … € Šš Ÿ"},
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
  // An empty pipe is no document: refused in its own words, not with the
  // usage text, with or without a queue named.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-Pplain"}, std::vector<std::string>{}}) {
    const RunResult empty = box_.RunAsUser(args, "");
    EXPECT_EQ(empty.status, 2) << empty.err;
    EXPECT_EQ(empty.err, "ERROR: standard input is an empty pipe; nothing was queued\n");
  }
  EXPECT_EQ(box_.JobFiles("plain", 'C').size(), 1u) << "nothing more queued";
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

// A PDF that Ghostscript cannot read is refused with the reason before
// anything is queued (Ghostscript itself would end with status 0 and an
// empty page); one with bytes before "%PDF-" prints its pages.
TEST_F(FrontEndDocumentsTest, PdfsGhostscriptCannotReadAreRefusedAndLeadingBytesAreSkipped) {
  const std::string pdf = ReadFile(MakePdf(box_.userDir()));
  const std::string unreadable = "Ghostscript cannot read it (it is damaged, cut short or not a PDF)";
  struct Case {
    std::string file;
    std::string content;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"cut.pdf", pdf.substr(0, 300), unreadable},
      {"header.pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", unreadable},
      {"magic.pdf", "%PDF-", unreadable},
      {"garbage.pdf", "%PDF-1.4\n" + std::string(3000, '\xB7') + "\nnot objects at all\n", unreadable},
  };
  if (test::Run({"qpdf", "--version"}).status == 0) {
    for (const std::string cipher : {"256", "128"}) {
      const std::string encrypted = box_.userDir() + "/encrypted-" + cipher + ".pdf";
      std::vector<std::string> args = {"qpdf", "--allow-weak-crypto", "--encrypt", "user", "owner", cipher};
      if (cipher == "128") args.push_back("--use-aes=n");  // RC4
      args.insert(args.end(), {"--", box_.userDir() + "/pages.pdf", encrypted});
      ASSERT_EQ(test::Run(args).status, 0);
      cases.push_back({"encrypted-" + cipher + ".pdf", ReadFile(encrypted), "it is encrypted and needs a password"});
    }
  } else {
    std::cout << "qpdf is not installed: the encrypted PDFs are not tried\n";
  }
  for (const Case& c : cases) {
    WriteFile(User(c.file), c.content);
    const RunResult run = box_.RunAsUser({"-Pplain", c.file});
    EXPECT_EQ(run.status, 2) << c.file;
    EXPECT_TRUE(Has(run.err, "ERROR: Ghostscript could not convert the PDF document " + User(c.file) + ": " +
                                 c.reason + ". Nothing was queued.\n"))
        << c.file << ": " << run.err;
    EXPECT_TRUE(box_.SpoolEmpty("plain")) << c.file;
  }
  for (const std::string& lead : {std::string("\n"), std::string("\xEF\xBB\xBF")}) {
    WriteFile(User("lead.pdf"), lead + pdf);
    const RunResult run = box_.RunAsUser({"-Pplain", "lead.pdf"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string job = box_.OnlyJob("plain");
    EXPECT_FALSE(Has(ReadFile(job), "%PDF-")) << "converted, not sent as text";
    EXPECT_EQ(GhostscriptPages(job), 3);
    test::Run({"sh", "-c", "rm -f \"$0\"/[CD]*", box_.spoolDir("plain")});
  }
}

// The print service's copy count is taken from 1 to 999; anything else is
// refused before a job is named.
TEST_F(FrontEndDocumentsTest, InterfaceModeTakesOneToNineHundredNinetyNineCopies) {
  WriteFile(User("a.ps"), "%!PS\nshowpage\n");
  RunOptions options = box_.Options();
  options.env["VPrintPrinter"] = box_.app() + "/lab";
  options.env["VPrintUser_name"] = "host9!bob";
  for (const std::string copies : {"0", "-2", "abc", "99999999999", "1000", ""}) {
    options.env["VPrintCopies"] = copies;
    const RunResult run = box_.RunFrontEnd({"-dlab", "-n", "-i", User("a.ps")}, options);
    EXPECT_EQ(run.status, 2) << copies;
    EXPECT_TRUE(Has(run.err, "ERROR: the number of copies \"" + copies +
                                 "\" is not a whole number from 1 to 999; nothing was queued\n"))
        << copies << run.err;
    EXPECT_TRUE(box_.SpoolEmpty("lab")) << copies;
  }
  options.env["VPrintCopies"] = "999";
  const RunResult run = box_.RunFrontEnd({"-dlab", "-n", "-i", User("a.ps")}, options);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string job = box_.OnlyJob("lab");
  EXPECT_TRUE(Has(ReadFile(job), "<< /NumCopies 999 >> setpagedevice\n"));
  EXPECT_EQ(GhostscriptPages(job), 2) << "the banner page and the document";
}

// What is not a regular file with bytes in it is refused at once, with the
// name and the reason, and nothing is queued; a FIFO without a writer does
// not hold the run.
TEST_F(FrontEndDocumentsTest, DocumentsThatCannotBePrintedAreRefusedWithTheReason) {
  MakeDirs(User("folder"));
  ASSERT_EQ(mkfifo(User("fifo").c_str(), 0600), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = User("socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  WriteFile(User("empty.txt"), "");
  struct Case {
    std::string document;
    std::string message;
  };
  const Case cases[] = {
      {"missing.txt", "Error: couldn't open input file " + User("missing.txt") + ": No such file or directory\n"},
      {"folder", "Error: couldn't open input file " + User("folder") + ": Is a directory\n"},
      {"fifo", "Error: couldn't open input file " + User("fifo") + ": it is a named pipe (FIFO)"},
      {"socket", "Error: couldn't open input file " + User("socket") + ": it is a socket"},
      {"/dev/null", "Error: couldn't open input file /dev/null: it is a device"},
      {"empty.txt", "ERROR: " + User("empty.txt") + " is empty; nothing was queued\n"},
  };
  for (const char* queue : {"-Plab", "-Pplain"}) {
    for (const Case& c : cases) {
      RunOptions options = box_.Options();
      options.env["VPrintFileSourceDir"] = box_.userDir();
      options.timeoutSeconds = 10;
      const RunResult run = box_.RunFrontEnd({queue, "-n", c.document}, options);
      EXPECT_EQ(run.status, 2) << queue << c.document << run.err;
      EXPECT_TRUE(Has(run.err, c.message)) << queue << c.document << ": " << run.err;
      EXPECT_TRUE(box_.SpoolEmpty(queue + 2)) << queue << c.document;
    }
  }
  close(listener);
  // Standard input stays a document; an empty one named with "-" is refused.
  const RunResult empty = box_.RunAsUser({"-Plab", "-n", "-"}, "");
  EXPECT_EQ(empty.status, 2);
  EXPECT_TRUE(Has(empty.err, "ERROR: stdin is empty; nothing was queued\n")) << empty.err;
  EXPECT_TRUE(box_.SpoolEmpty("lab"));
}

// Runs the front end as the user nobody, in a sandbox that user may enter.
class AsNobody {
 public:
  explicit AsNobody(const FrontEndSandbox& box) : box_(box) {
    usable_ = test::Run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "true"}).status == 0;
    test::Run({"chmod", "-R", "a+rX", box.root()});
    // The sandbox itself only: the machine's /tmp keeps its mode.
    chmod(box.root().c_str(), 0755);
  }
  bool usable() const { return usable_; }
  RunResult Run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                  box_.app() + "/vprvpxxtty"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options = box_.Options();
    options.env["VPrintFileSourceDir"] = box_.userDir();
    return test::Run(argv, options);
  }

 private:
  const FrontEndSandbox& box_;
  bool usable_ = false;
};

// Each failure names the file it is about, with the system's reason.
TEST_F(FrontEndDocumentsTest, MessagesNameTheFileAndTheReason) {
  WriteFile(User("a.txt"), "a\n");
  // A print to file that fails names the output file, not the document.
  const RunResult unopened = box_.RunAsUser({"-Plab", "a.txt"}, "10 " + User("no/such/out.ps") + "\np\n");
  EXPECT_EQ(unopened.status, 2);
  EXPECT_TRUE(Has(unopened.err, "ERROR: couldn't open " + User("no/such/out.ps") + ": No such file or directory"))
      << unopened.err;
  const RunResult unwritten = box_.RunAsUser({"-Plab", "a.txt"}, "10 /dev/full\np\n");
  EXPECT_EQ(unwritten.status, 2);
  EXPECT_TRUE(Has(unwritten.err, "ERROR: Can't write to /dev/full: No space left on device")) << unwritten.err;
  EXPECT_FALSE(Has(unwritten.err, "Can't write to " + User("a.txt")));
  EXPECT_TRUE(box_.SpoolEmpty("lab"));
  // A missing spool directory.
  test::Run({"rm", "-rf", box_.spoolDir("plain")});
  const RunResult missing = box_.RunAsUser({"-Pplain", "a.txt"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(Has(missing.err, "ERROR: Can't open temporary output file in the spool directory " +
                                    box_.spoolDir("plain") + ": No such file or directory"))
      << missing.err;
  MakeDirs(box_.spoolDir("plain"));
  // A full spool: the message names the spool directory and the reason,
  // never the job file made from the user's document. The spool directory
  // is a small file system of its own, filled up, in a private mount
  // namespace.
  WriteFile(User("report.txt"), std::string(20000, 'r'));
  RunOptions options = box_.Options();
  options.env["VPrintFileSourceDir"] = box_.userDir();
  const RunResult full =
      test::Run({"unshare", "-m", "--propagation", "private", "sh", "-c",
                 "mount -t tmpfs -o size=16k tmpfs \"$0\" && { cat /dev/zero > \"$0/.fill\"; exec \"$@\"; }",
                 box_.spoolDir("plain"), box_.app() + "/vprvpxxtty", "-Pplain", "report.txt"},
                options);
  if (Has(full.err, "mount:") || Has(full.err, "unshare:")) {
    std::cout << "full spool case skipped: no private mount namespace here (" << full.err << ")\n";
  } else {
    EXPECT_EQ(full.status, 2);
    EXPECT_TRUE(Has(full.err, "ERROR: Can't write to the spool directory " + box_.spoolDir("plain") +
                                  ": No space left on device"))
        << full.err;
    EXPECT_FALSE(Has(full.err, "report.txt")) << full.err;
  }

  const AsNobody nobody(box_);
  if (!nobody.usable()) GTEST_SKIP() << "setpriv cannot run commands as nobody here";
  // A spool directory the user may not write, and a document the user may
  // not read.
  MakeDirs(box_.spoolDir("plain"));
  chmod(box_.spoolDir("plain").c_str(), 0555);
  const RunResult readOnly = nobody.Run({"-Pplain", "a.txt"});
  EXPECT_EQ(readOnly.status, 2);
  EXPECT_TRUE(Has(readOnly.err, "in the spool directory " + box_.spoolDir("plain") + ": Permission denied"))
      << readOnly.err;
  chmod(box_.spoolDir("plain").c_str(), 0777);
  WriteFile(User("secret.txt"), "secret\n");
  chmod(User("secret.txt").c_str(), 0600);
  const RunResult unreadable = nobody.Run({"-Pplain", "secret.txt"});
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_TRUE(Has(unreadable.err, "Error: couldn't open input file " + User("secret.txt") + ": Permission denied"))
      << unreadable.err;
  EXPECT_TRUE(box_.SpoolEmpty("plain"));
}

// Ctrl-C, a hang-up or kill while a menu waits for an answer: the job's
// files and the run's temporary files go with the process.
TEST_F(FrontEndDocumentsTest, AnEndingSignalAtAPromptLeavesNothingBehind) {
  MakePdf(box_.userDir());
  const std::string temporaries = box_.root() + "/tmp";
  MakeDirs(temporaries);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    int answers[2];
    ASSERT_EQ(pipe(answers), 0);
    const int savedInput = dup(0);
    dup2(answers[0], 0);
    close(answers[0]);
    RunOptions options = box_.Options();
    options.env["VPrintFileSourceDir"] = box_.userDir();
    options.env["TMPDIR"] = temporaries;
    options.keepStdin = true;
    const std::string out = box_.root() + "/menu.out";
    // The front end catches a signal only where it was not ignored when it
    // started (as under nohup); the test runner may ignore some.
    struct sigaction byDefault {}, saved {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(signal, &byDefault, &saved);
    Child frontEnd({box_.app() + "/vprvpxxtty", "-Plab", "pages.pdf"}, options, out);
    sigaction(signal, &saved, nullptr);
    dup2(savedInput, 0);
    close(savedInput);
    const bool waiting = WaitFor([&] { return !box_.JobFiles("lab", 'D').empty() && Has(ReadFile(out), "Copies"); });
    EXPECT_TRUE(waiting) << ReadFile(out);
    EXPECT_FALSE(LeftTemporaries().empty()) << "the conversion's private directory while the menu waits";
    frontEnd.Kill(signal);
    EXPECT_TRUE(WaitFor([&] { return !frontEnd.Running(); }, std::chrono::seconds(10))) << strsignal(signal);
    frontEnd.Kill(SIGKILL);
    EXPECT_EQ(frontEnd.Wait(), 128 + signal);
    close(answers[1]);
    EXPECT_TRUE(box_.SpoolEmpty("lab")) << strsignal(signal);
    EXPECT_TRUE(LeftTemporaries().empty()) << strsignal(signal);
  }
}

}  // namespace
}  // namespace vprint::test
