// vprvpxxtty run as a process in a sandbox, without the daemon: what each
// mode queues into the spool directory, and what every failure writes and
// leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/frontend_sandbox.hpp"

namespace vprint::test {
namespace {

// Whether text holds part, with both shown on failure.
::testing::AssertionResult Holds(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" does not hold \"" << part << "\"";
}

constexpr char kLab1[] = "lab1 127.0.0.2,lab1 /opt/Vantra/vpxx/ppd/model.ppd LOCAL_NET NoGui Default";
// A direct device queue: its jobs carry "/dev/lp0 DIRECT" in the control file, as
// DefaultQueueAndDirectPrinter checks.
constexpr char kLab2[] = "lab2 /dev/lp0,lab2 /opt/Vantra/vpxx/ppd/model.ppd DIRECT NoGui";
// Has no NoGui field; in this file it only matters as the third name in the queue list the usage
// text prints ("lab1 lab2 menus").
constexpr char kMenus[] = "menus 127.0.0.3,menus /opt/Vantra/vpxx/ppd/model.ppd LOCAL_NET";

class FrontEndCliTest : public ::testing::Test {
 protected:
  // Rewritten before every test, in the order the failure output lists the queues.
  void SetUp() override { box_.WritePrinterList({kLab1, kLab2, kMenus}); }

  // Absolute path in the sandbox's user directory, the form the front end echoes on standard
  // output and names in its error messages.
  std::string User(const std::string& name) const { return box_.userDir() + "/" + name; }

  // The single job of a spool directory: its data and its control file.
  void ExpectOneJob(const std::string& spool, const std::string& data, const std::string& control) {
    // A job is a D file and a C file whose names differ only in the first letter, so stripping
    // that letter must give the same string for both.
    const auto dataFiles = box_.JobFiles(spool, 'D');
    const auto controlFiles = box_.JobFiles(spool, 'C');
    ASSERT_EQ(dataFiles.size(), 1u);
    ASSERT_EQ(controlFiles.size(), 1u);
    EXPECT_EQ(dataFiles[0].substr(1), controlFiles[0].substr(1));
    EXPECT_EQ(ReadFile(box_.spoolDir(spool) + "/" + dataFiles[0]), data);
    EXPECT_EQ(test::JobWordsOf(ReadFile(box_.spoolDir(spool) + "/" + controlFiles[0])),
              control + " " + dataFiles[0] + " " + Owner());
    // The document only for its writer and the daemon; the control file
    // readable by the queue tools; neither writable by others.
    EXPECT_EQ(FrontEndSandbox::Mode(box_.spoolDir(spool) + "/" + dataFiles[0]), 0600);
    EXPECT_EQ(FrontEndSandbox::Mode(box_.spoolDir(spool) + "/" + controlFiles[0]), 0644);
  }

  static std::string Owner() {
    // The first line of whoami's output without its newline, so it compares equal to the owner
    // word in a control file.
    const RunResult who = test::Run({"whoami"});
    return who.out.substr(0, who.out.find('\n'));
  }

  FrontEndSandbox box_;
};

TEST_F(FrontEndCliTest, UserModeCompletesNamesFromTheUsersDirectory) {
  WriteFile(User("report.txt"), "report\n");
  MakeDirs(User("sub"));
  WriteFile(User("sub/a.txt"), "dot-slash\n");
  WriteFile(box_.home() + "/up.txt", "dot-dot\n");
  WriteFile(box_.home() + "/h.txt", "home\n");

  // One relative name, and one each in the "./", "../" and "~/" forms; -n is given before the
  // documents, where it is still taken as an option.
  const RunResult run = box_.RunAsUser({"-Plab1", "-n", "report.txt", "./sub/a.txt", "../up.txt", "~/h.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectOneJob("lab1", "report\ndot-slash\ndot-dot\nhome\n", "127.0.0.2 LOCAL_NET");
  // The echo shows how each form was resolved: "./" is dropped, "../" stays literally after the
  // user directory, "~" becomes the sandbox home; the last line names the job as vprm would take
  // it (the C file name without its letter).
  EXPECT_EQ(run.out, User("report.txt") + "\n" + User("sub/a.txt") + "\n" + box_.userDir() + "/../up.txt\n" +
                         box_.home() + "/h.txt\nlab1: queued " + box_.JobFiles("lab1", 'C').at(0).substr(1) +
                         "\n");
  // ".report.txt" is 11 characters, so found-position + 11 equal to the name's length means the
  // data file name ends with the first document's name.
  EXPECT_EQ(box_.JobFiles("lab1", 'D')[0].find(".report.txt") + 11, box_.JobFiles("lab1", 'D')[0].size());
}

TEST_F(FrontEndCliTest, DefaultQueueAndDirectPrinter) {
  WriteFile(User("a.ps"), "%!PS\nshowpage\n");
  const RunResult toDefault = box_.RunAsUser({"a.ps"});
  ASSERT_EQ(toDefault.status, 0) << toDefault.err;
  ExpectOneJob("lab1", "%!PS\nshowpage\n", "127.0.0.2 LOCAL_NET");

  // ExpectOneJob can run again because this job goes to lab2's spool, which is still empty; lab1
  // keeps only the first job.
  const RunResult toDirect = box_.RunAsUser({"-dlab2", "a.ps"});
  ASSERT_EQ(toDirect.status, 0) << toDirect.err;
  ExpectOneJob("lab2", "%!PS\nshowpage\n", "/dev/lp0 DIRECT");
}

TEST_F(FrontEndCliTest, AnOptionAfterAFileNameBecomesTheOnlyDocument) {
  WriteFile(User("report.txt"), "report\n");
  // Once a file name has been seen, "-n" is no longer an option: the output shows it is the one
  // document tried, and report.txt is not echoed at all.
  const RunResult run = box_.RunAsUser({"-Plab1", "report.txt", "-n"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "-n\n");
  EXPECT_TRUE(Holds(run.err, "Error: couldn't open input file -n: No such file or directory\n"));
  EXPECT_TRUE(box_.JobFiles("lab1", 'D').empty());
  EXPECT_TRUE(box_.JobFiles("lab1", 'C').empty());
}

TEST_F(FrontEndCliTest, FailuresReportAndQueueNothing) {
  WriteFile(User("report.txt"), "report\n");
  const std::string usage =
      "\nThe following formats are supported: \n    vprvpxxtty [options] filename ...\n";
  const std::string queues =
      "\nThe following Vantra printer queues exist: \n lab1 lab2 menus\n"
      "\nDefault Vantra printer queue: lab1\n\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> errParts;
  };
  // Status 1 goes with usage errors (which also print the queue list), status 2 with a document
  // that cannot be opened; "-gs" alone succeeds and prints nothing.
  const Case cases[] = {
      {{}, 1, {usage, queues}},
      {{"-x", "report.txt"}, 1, {usage, queues}},
      {{"-P", "report.txt"}, 1, {usage, queues}},
      {{"-gx"}, 1, {usage, queues}},
      {{"-Plab1"}, 1, {usage, queues}},
      {{"-Pnope", "report.txt"}, 1, {"Error: no printer configuration file entry for nope\n", queues}},
      {{"-Plab1", "missing.txt"},
       2,
       {"Error: couldn't open input file " + User("missing.txt") + ": No such file or directory\n"}},
      {{"-Plab1", "report.txt", "missing.txt"},
       2,
       {"Error: couldn't open input file " + User("missing.txt")}},
      {{"-Plab1", "~ann/x"}, 1, {"ERROR: '/' was expected after'~' in ~ann/x\n"}},
      {{"-Plab1", "~/"}, 1, {"ERROR: a filename was expected after\"~/\" in ~/\n"}},
      {{"-gs"}, 0, {}},
  };
  // Standard input is no pipe here, as at a terminal: an empty pipe has a
  // message of its own.
  RunOptions options = box_.Options();
  // Relative names resolve against this directory, which is why the missing.txt message shows the
  // full user path.
  options.env["VPrintFileSourceDir"] = box_.userDir();
  options.stdinFile = "/dev/null";
  for (const auto& c : cases) {
    const RunResult run = box_.RunFrontEnd(c.args, options);
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, c.status) << label << run.err;
    for (const auto& part : c.errParts) EXPECT_TRUE(Holds(run.err, part)) << label;
    // A case with no expected message must leave both streams empty.
    if (c.errParts.empty()) {
      EXPECT_EQ(run.out + run.err, "") << label;
    }
    // A one-part case is a specific error, so the usage text must not be printed as well.
    if (c.errParts.size() == 1) {
      EXPECT_FALSE(Holds(run.err, usage)) << label;
    }
    // Checked after every case, because a job left by one case would stay in the spool for the
    // next.
    EXPECT_TRUE(box_.JobFiles("lab1", 'D').empty()) << label;
    EXPECT_TRUE(box_.JobFiles("lab1", 'C').empty()) << label;
  }
}

TEST_F(FrontEndCliTest, UnusableSpoolDirectoryIsReported) {
  WriteFile(User("report.txt"), "report\n");
  // The directory is replaced by a regular file of the same name, so creating the temporary job
  // file there fails with ENOTDIR.
  test::Run({"rm", "-rf", box_.spoolDir("lab1")});
  WriteFile(box_.spoolDir("lab1"), "not a directory");
  const RunResult run = box_.RunAsUser({"-Plab1", "report.txt"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Holds(run.err, "ERROR: Can't open temporary output file in the spool directory " +
                                 box_.spoolDir("lab1") + ": Not a directory"));
  // The message must blame the spool directory, never the user's document.
  EXPECT_FALSE(Holds(run.err, "report.txt"));
}

TEST_F(FrontEndCliTest, FileNamesWithShellCharactersArePrintedAndNothingRuns) {
  // Names with blanks, quotes, a semicolon, a line feed and both forms of command substitution;
  // each substitution would create a file named pwned if a shell ever read the name.
  const std::vector<std::string> names = {"two words.txt",  "it's \"quoted\".txt", "semi;touch pwned;.txt",
                                          "line\nfeed.txt", "$(touch pwned).txt",  "`touch pwned`.txt"};
  for (const auto& name : names) {
    WriteFile(User(name), "content of " + name);
    const RunResult run = box_.RunAsUser({"-Plab1", name});
    ASSERT_EQ(run.status, 0) << name << run.err;
    const auto dataFiles = box_.JobFiles("lab1", 'D');
    ASSERT_EQ(dataFiles.size(), 1u) << name;
    EXPECT_EQ(run.out, User(name) + "\nlab1: queued " + dataFiles[0].substr(1) + "\n");
    EXPECT_EQ(ReadFile(box_.spoolDir("lab1") + "/" + dataFiles[0]), "content of " + name);
    // The control file is read through JobWordsOf here, and its name is built from the data file's
    // name by swapping the first letter.
    const std::string control = test::JobWordsOf(ReadFile(box_.spoolDir("lab1") + "/C" + dataFiles[0].substr(1)));
    EXPECT_EQ(control, "127.0.0.2 LOCAL_NET " + dataFiles[0] + " " + Owner()) << name;
    // The spool path is passed as $0 rather than spliced into the script, and clearing it leaves
    // exactly one job for the next name's checks.
    test::Run({"sh", "-c", "rm -f \"$0\"/[CD]*", box_.spoolDir("lab1")});
  }
  // A stray pwned file could appear in the front end's directory, the user directory or the spool,
  // so all three are checked.
  for (const auto& dir : {box_.app(), box_.userDir(), box_.spoolDir("lab1")}) {
    EXPECT_FALSE(FileExists(dir + "/pwned")) << dir;
  }
}

TEST_F(FrontEndCliTest, InterfaceModeWithoutFilesQueuesAnEmptyJob) {
  RunOptions options = box_.Options();
  // A full path is given for the printer here, while InterfaceModeNamesTheJobAfterTheTitle passes
  // only the queue name.
  options.env["VPrintPrinter"] = box_.app() + "/lab1";
  // The expected owner is "bob": only the part after '!' reaches the control file.
  options.env["VPrintUser_name"] = "host9!bob";
  options.env["VPrintTitle"] = "";
  options.env["VPrintCopies"] = "2";
  const RunResult run = box_.RunFrontEnd({"-dlab1", "-n", "-i"}, options);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto dataFiles = box_.JobFiles("lab1", 'D');
  ASSERT_EQ(dataFiles.size(), 1u);
  // With an empty title and no document there is no base name, so the data file name ends with the
  // dot that would precede it.
  EXPECT_EQ(dataFiles[0].back(), '.');
  EXPECT_EQ(ReadFile(box_.spoolDir("lab1") + "/" + dataFiles[0]), "");
  // Read whole, not through JobWordsOf: the control file must be exactly this line with no
  // trailing newline.
  EXPECT_EQ(ReadFile(box_.spoolDir("lab1") + "/C" + dataFiles[0].substr(1)),
            "127.0.0.2 LOCAL_NET " + dataFiles[0] + " bob");
}

// Print services hand over their own spool files; the request's title names
// the job instead, made safe like a base name. Without a usable title the
// document names it.
TEST_F(FrontEndCliTest, InterfaceModeNamesTheJobAfterTheTitle) {
  // Named like a print service's own spool file, which becomes the job's name whenever the title
  // cannot be used.
  WriteFile(User("d00002-001"), "data\n");
  struct Case {
    const char* title;  // nullptr: unset
    std::string base;
  };
  const Case cases[] = {
      {"Quarterly report", "Quarterly_report"},
      {"/home/ann/letter.ps", "letter.ps"},
      {"two\nlines\tand tab", "two_lines_and_tab"},
      {"reports/", "d00002-001"},
      {"", "d00002-001"},
      {nullptr, "d00002-001"},
  };
  for (const Case& c : cases) {
    RunOptions options = box_.Options();
    options.env["VPrintPrinter"] = "lab1";
    options.env["VPrintUser_name"] = "host9!bob";
    options.env["VPrintTitle"] = c.title != nullptr ? c.title : "\x01unset";
    const RunResult run = box_.RunFrontEnd({"-dlab1", "-n", "-i", User("d00002-001")}, options);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto dataFiles = box_.JobFiles("lab1", 'D');
    ASSERT_EQ(dataFiles.size(), 1u);
    // The base is everything after the first dot, so the job name's prefix must hold no dot.
    // Blanks, line feeds and tabs become '_', a path keeps its last component, and "reports/"
    // leaves nothing, so the document's name is used.
    EXPECT_EQ(dataFiles[0].substr(dataFiles[0].find('.') + 1), c.base) << (c.title ? c.title : "unset");
    EXPECT_TRUE(FileExists(box_.spoolDir("lab1") + "/C" + dataFiles[0].substr(1)));
    // Clears the spool so each title case finds exactly one job.
    test::Run({"sh", "-c", "rm -f \"$0\"/[CD]*", box_.spoolDir("lab1")});
  }
  // A title longer than a file name may be is cut so the job can still be named.
  RunOptions options = box_.Options();
  options.env["VPrintPrinter"] = "lab1";
  options.env["VPrintTitle"] = std::string(400, 't');
  ASSERT_EQ(box_.RunFrontEnd({"-dlab1", "-n", "-i", User("d00002-001")}, options).status, 0);
  const auto dataFiles = box_.JobFiles("lab1", 'D');
  ASSERT_EQ(dataFiles.size(), 1u);
  // 400 characters are cut to 230.
  EXPECT_EQ(dataFiles[0].substr(dataFiles[0].find('.') + 1), std::string(230, 't'));
}

// The BSD spooler's view: a spool directory of its own with ".config",
// "./lock", the request's control file and data files, and one run of the
// filter per document with that document on standard input.
class FilterModeTest : public FrontEndCliTest {
 protected:
  // A spool directory of its own for the lpd side, separate from the front end's spools.
  std::string lpd() const { return box_.root() + "/lpd"; }

  void WriteRequest(const std::string& queue, const std::vector<std::string>& documents) {
    MakeDirs(lpd());
    // Maps the queue name to the application directory on one line.
    WriteFile(lpd() + "/.config", queue + " " + box_.app() + "\n");
    // The second line names the control file of the request in progress, "cfA017host1".
    WriteFile(lpd() + "/lock", "4711\ncfA017host1\n");
    std::string control = "Hhost1\nPbob\nJreport\n";
    // One print line (f) and one name line (N) per document, in the order the filter runs will
    // follow.
    for (const auto& doc : documents) control += "f" + doc + "\nN" + doc + "\n";
    WriteFile(lpd() + "/cfA017host1", control);
    for (const auto& doc : documents) WriteFile(lpd() + "/" + doc, Content(doc));
  }

  // Document B is printer-ready data (it holds an ESC), the others text.
  static std::string Content(const std::string& doc) {
    // doc[2] is the letter after "df" ("dfB017host1" gives 'B'); only that document is prefixed
    // with ESC and 'E'.
    return (doc[2] == 'B' ? "\x1b"
                            "E"
                          : "") +
           std::string("text of ") + doc + "\n";
  }

  RunResult RunFilter(const std::string& document) const {
    // The filter runs in the lpd directory, where it finds .config, lock and the control file by
    // relative name.
    RunOptions options = box_.Options(lpd());
    options.input = document;
    return box_.RunFrontEnd({"-f"}, options);
  }

  // The second line of the state file: the document the next run handles.
  std::string NextDocument() const {
    const std::string state = ReadFile(lpd() + "/.multiprint");
    const auto first = state.find('\n');
    // For "cfA017host1\n2\n..." this returns "2": the text between the first and second line feed.
    return state.substr(first + 1, state.find('\n', first + 1) - first - 1);
  }
};

TEST_F(FilterModeTest, ThreeRunsMakeOneJobOfThreeDocuments) {
  struct Case {
    const char* queue;
    std::string separator;  // written after document 1 (document 2 is printer-ready data: nothing)
  };
  // A printer with menus converts its documents; frontend_menu_test covers it.
  const Case cases[] = {
      {"lab1", ""},
  };
  for (const auto& c : cases) {
    WriteRequest(c.queue, {"dfA017host1", "dfB017host1", "dfC017host1"});
    for (const char* doc : {"dfA017host1", "dfB017host1"}) {
      const RunResult run = RunFilter(Content(doc));
      ASSERT_EQ(run.status, 0) << run.err;
      // After document A the state points at 2, after B at 3; numbering starts at 1.
      EXPECT_EQ(NextDocument(), doc[2] == 'A' ? "2" : "3") << c.queue;
      // No control file exists until the last document is in, so the daemon cannot take a
      // half-built job.
      EXPECT_TRUE(box_.JobFiles(c.queue, 'C').empty());
    }
    const RunResult last = RunFilter(Content("dfC017host1"));
    ASSERT_EQ(last.status, 0) << last.err;
    // The last run reports the job as stdin, the only source filter mode reads.
    EXPECT_EQ(last.out, "stdin\n");
    EXPECT_FALSE(FileExists(lpd() + "/.multiprint"));
    // Picks the printer words by queue; with only lab1 in the cases, the other branch is never
    // taken.
    const std::string printer =
        c.queue == std::string("lab1") ? "127.0.0.2 LOCAL_NET" : "127.0.0.3 LOCAL_NET";
    const auto dataFiles = box_.JobFiles(c.queue, 'D');
    ASSERT_EQ(dataFiles.size(), 1u);
    // The job's name comes from the control file's J line, not from the document names.
    EXPECT_EQ(dataFiles[0].substr(dataFiles[0].find('.')), ".report");  // lpd's J line
    EXPECT_EQ(ReadFile(box_.spoolDir(c.queue) + "/" + dataFiles[0]),
              Content("dfA017host1") + c.separator + Content("dfB017host1") + Content("dfC017host1"));
    // Owner "bob" comes from the P line and "report" from the J line.
    EXPECT_EQ(ReadFile(box_.spoolDir(c.queue) + "/C" + dataFiles[0].substr(1)),
              printer + " " + dataFiles[0] + " bob report");
  }
}

TEST_F(FilterModeTest, StateOfAnotherRequestIsDroppedAndTheRunStartsAtDocumentOne) {
  WriteRequest("lab1", {"dfA017host1", "dfB017host1"});
  // A state left by request cfA999other, which the lock file does not name.
  WriteFile(lpd() + "/.multiprint", "cfA999other\n2\n/x/D1.y\n/x/C1.y\n");
  const RunResult run = RunFilter(Content("dfA017host1"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "stdin\n");
  // 14 characters cover "cfA017host1\n2\n": the new state belongs to this request and points at
  // document 2.
  EXPECT_EQ(ReadFile(lpd() + "/.multiprint").substr(0, 14), "cfA017host1\n2\n");
}

TEST_F(FilterModeTest, EmptyDocumentDropsTheWholeRequest) {
  WriteRequest("lab1", {"dfA017host1", "dfB017host1", "dfC017host1"});
  ASSERT_EQ(RunFilter(Content("dfA017host1")).status, 0);
  // Filter mode keeps status 0 even here, the same as the interface mode in
  // ExitStatusSaysWhetherAJobWasQueued.
  const RunResult failing = RunFilter("");
  EXPECT_EQ(failing.status, 0);
  EXPECT_TRUE(Holds(failing.err, "ERROR: stdin is empty; nothing was queued")) << failing.err;
  EXPECT_TRUE(box_.JobFiles("lab1", 'D').empty());
  // The third document of a dropped request must not start a new job either.
  const RunResult last = RunFilter(Content("dfC017host1"));
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_TRUE(box_.JobFiles("lab1", 'D').empty());
  EXPECT_TRUE(box_.JobFiles("lab1", 'C').empty());
  EXPECT_FALSE(FileExists(lpd() + "/.multiprint"));
}

// Whoever submits a job to lpd may write its control file. The filter prints
// what lpd gives it on standard input; paths in "f" lines (a file only root
// may read, another job's data file, a system file) are never opened, and
// control characters in the owner's name are made harmless.
TEST_F(FilterModeTest, FilesNamedByTheControlFileNeverReachTheJob) {
  MakeDirs(lpd());
  WriteFile(lpd() + "/.config", "lab1 " + box_.app() + "\n");
  // The file is created readable by its owner only (0600).
  WriteFile(box_.root() + "/secret", "SECRET root-only\n", 0600);
  WriteFile(lpd() + "/dfA001other", "ANOTHER job's document\n", 0600);
  WriteFile(lpd() + "/lock", "4711\ncfA018host1\n");
  WriteFile(lpd() + "/cfA018host1",
            "Hhost1\nPmal\x1b[2Jlory\nJreport\nf" + box_.root() + "/secret\nfdfA001other\nf/etc/hostname\n");
  // Three runs, one for each "f" line, each giving its own text on standard input.
  for (int run = 1; run <= 3; ++run) {
    const RunResult filter = RunFilter("document part " + std::to_string(run) + "\n");
    ASSERT_EQ(filter.status, 0) << filter.err;
  }
  const auto dataFiles = box_.JobFiles("lab1", 'D');
  ASSERT_EQ(dataFiles.size(), 1u);
  EXPECT_EQ(ReadFile(box_.spoolDir("lab1") + "/" + dataFiles[0]),
            "document part 1\ndocument part 2\ndocument part 3\n");
  const std::string control = ReadFile(box_.spoolDir("lab1") + "/C" + dataFiles[0].substr(1));
  // The ESC byte becomes '_' and the characters after it stay.
  EXPECT_TRUE(control.starts_with("127.0.0.2 LOCAL_NET " + dataFiles[0] + " mal_[2Jlory")) << control;
  EXPECT_EQ(control.find('\x1b'), std::string::npos);
}

TEST_F(FilterModeTest, MissingLockFileEndsWithStatus1) {
  MakeDirs(lpd());
  WriteFile(lpd() + "/.config", "lab1 " + box_.app() + "\n");
  // Without a lock file the filter cannot find its control file and stops with status 1 and
  // exactly this message.
  const RunResult run = RunFilter("");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: couldn't open lock file\n");
}

}  // namespace
}  // namespace vprint::test
