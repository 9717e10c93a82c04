// Request data from the interface script's environment and from the line
// printer spooler's lock and control files.
#include "spool/request.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "spool/printers.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::TempDir;
using test::WriteFile;

std::string Str(const PoolStr& s) {
  return s ? s.get() : "(null)";
}

// A null value removes the variable, which differs from setting it to an empty string.
void SetOrUnset(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

// The queue is the last path component of VPrintPrinter, or empty when unset. The user splits at
// the first "!" into host and person, a trailing CR LF is dropped, and a newline ends the value
// before any "!". Any VPrintCopies, even "0" or "x", sets the spooler flag; unset leaves one copy.
TEST(InterfaceEnvironment, SplitsUserAndReadsCopies) {
  struct Case {
    const char *printer, *user, *title, *copies;
    const char *queue, *host, *person, *jobTitle;
    int copyCnt, fromSpooler;
  } cases[] = {
      {"/etc/lp/interfaces/lab1", "hostA!bob", "Q3 report", "3", "lab1", "hostA", "bob", "Q3 report", 3, 1},
      {"lab2", "bob", nullptr, nullptr, "lab2", "bob", "(null)", "(null)", 1, 0},
      {nullptr, nullptr, nullptr, "0", "", "(null)", "(null)", "(null)", 0, 1},
      {"q", "h!u!v\r\n", "", "x", "q", "h", "u!v", "", 0, 1},
      {"q", "h\n!u", nullptr, nullptr, "q", "h", "(null)", "(null)", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user ? c.user : "(unset)");
    ResetRequestState();
    // GetInterfaceEnvArgs also writes the queue into the printer state, so both states are reset.
    ResetPrinterState();
    SetOrUnset("VPrintPrinter", c.printer);
    SetOrUnset("VPrintUser_name", c.user);
    SetOrUnset("VPrintTitle", c.title);
    SetOrUnset("VPrintCopies", c.copies);
    GetInterfaceEnvArgs();
    EXPECT_EQ(Str(Printer().pPrinterQueue), c.queue);
    EXPECT_EQ(Str(Request().pHostName), c.host);
    EXPECT_EQ(Str(Request().pPerson), c.person);
    EXPECT_EQ(Str(Request().pJobTitle), c.jobTitle);
    EXPECT_EQ(Request().CopyCnt, c.copyCnt);
    EXPECT_EQ(Request().flLpdCopyCnt, c.fromSpooler);
  }
  for (const char* name : {"VPrintPrinter", "VPrintUser_name", "VPrintTitle", "VPrintCopies"}) unsetenv(name);
  ResetRequestState();
  ResetPrinterState();
}

// A count that is not 1 to 999 in plain digits is 0, which the front end
// refuses; nothing wraps around or stops at the first stray character.
TEST(InterfaceEnvironment, CopyCountsAreOneToNineHundredNinetyNine) {
  // Leading zeros are allowed; a sign, space, stray character, empty text or overflow gives 0, and
  // 4294967297 is 2^32 + 1, so a 32-bit wraparound would have given 1.
  const std::pair<const char*, int> cases[] = {
      {"1", 1},     {"999", 999}, {"007", 7},  {"1000", 0}, {"0", 0},  {"-2", 0},          {"+3", 0},
      {"abc", 0},   {"3x", 0},    {" 3", 0},   {"", 0},     {"99999999999", 0}, {"4294967297", 0},
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(ParseCopyCnt(text), count) << text;
}

// A line printer spool directory, made the working directory.
class LpdFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRequestState();
    ASSERT_NE(getcwd(savedCwd_, sizeof savedCwd_), nullptr);
    ASSERT_EQ(chdir(spool_.path().c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(savedCwd_), 0);
    ResetRequestState();
  }
  TempDir spool_;
  char savedCwd_[4096];
};

TEST_F(LpdFilesTest, ControlFileGivesRequest) {
  // The lock file's second line names the control file; its trailing CR LF is dropped.
  WriteFile(spool_ / "lock", "4711\ncfA001host1\r\n");
  WriteFile(spool_ / "cfA001host1",
            "Hhost1\r\n"
            "Pbob\n"
            "Jreport\n"
            "Ccl\n"
            "Lbob\n"
            "fdfA001host1\n"
            "Hhost2\n"
            "Palice\n"
            "N/tmp/x\n"
            "#2\n"
            "fdfA002host1\n"
            "UdfA001host1\n");
  // The first H and P lines win, so host2 and alice are ignored; "#2" sets two copies and the
  // spooler flag; each f line counts one document while the U line adds none.
  GetFileInfo();
  const RequestState& r = Request();
  EXPECT_EQ(Str(r.pControlFile), "cfA001host1");
  EXPECT_EQ(Str(r.pHostName), "host1");
  EXPECT_EQ(Str(r.pPerson), "bob");
  EXPECT_EQ(Str(r.pJobName), "report");
  EXPECT_EQ(r.CopyCnt, 2);
  EXPECT_EQ(r.flLpdCopyCnt, 1);
  EXPECT_EQ(r.LpdDocumentCnt, 2);  // lpd gives each document on standard input
  EXPECT_EQ(r.FilesCnt(), 0);
}

// Whoever submits a job can write its control file: paths in it name no
// document, and control characters in its names become "_".
TEST_F(LpdFilesTest, ControlFileGivesNoPathAndNoControlCharacter) {
  // The secret is only readable by its owner and is named by absolute path in an f line; it must
  // not become a document.
  WriteFile(spool_ / "secret", "root:x:0:0::/:\n", 0600);
  WriteFile(spool_ / "lock", "4711\ncfA003host1\n");
  WriteFile(spool_ / "cfA003host1",
            "Hhost\x1b]0;owned\x07\n"
            "P\x1b[2Jmallory\n"
            "Jtitle\rfake line\x7f\n"
            "f/etc/passwd\n"
            "f" +
                (spool_ / "secret") +
                "\n"
                "f../dfA001other\n");
  // Three f lines are counted as documents, yet none of their paths is kept as a file.
  GetFileInfo();
  const RequestState& r = Request();
  EXPECT_EQ(Str(r.pHostName), "host_]0;owned_");
  EXPECT_EQ(Str(r.pPerson), "_[2Jmallory");
  EXPECT_EQ(Str(r.pJobName), "title");  // a carriage return ends the line
  EXPECT_EQ(r.LpdDocumentCnt, 3);
  EXPECT_TRUE(r.pFiles.empty());
  WriteFile(spool_ / "cfA004host1", "Jt\x01itle\x7f\n");
  WriteFile(spool_ / "lock", "4711\ncfA004host1\n");
  GetFileInfo();
  // A byte below space, here 0x01, and DEL each become "_".
  EXPECT_EQ(Str(Request().pJobName), "t_itle_");
}

TEST_F(LpdFilesTest, WithoutCopiesLineCountIsKept) {
  WriteFile(spool_ / "lock", "1\ncf\n");
  WriteFile(spool_ / "cf", "fdata\n");
  GetFileInfo();
  EXPECT_EQ(Request().CopyCnt, 1);
  // With no "#" line the count stays 1 and the flag 0; with no P line the person stays null.
  EXPECT_EQ(Request().flLpdCopyCnt, 0);
  EXPECT_EQ(Str(Request().pPerson), "(null)");
}

TEST_F(LpdFilesTest, MissingFilesEndTheProcess) {
  // Only a missing lock file exits with status 1; every later failure exits with 0, and the
  // anchored patterns demand exactly one message line.
  EXPECT_EXIT(GetFileInfo(), testing::ExitedWithCode(1), "^Error: couldn't open lock file\n$");
  WriteFile(spool_ / "lock", "4711\n");
  EXPECT_EXIT(GetFileInfo(), testing::ExitedWithCode(0), "^Error: no filename in lock file\n$");
  WriteFile(spool_ / "lock", "4711\ncfA009x\n");
  EXPECT_EXIT(GetFileInfo(), testing::ExitedWithCode(0),
              "^Error: couldn't open print control file 'cfA009x'\n$");
  // A control file named by a path, even one that exists, is not lpd's.
  WriteFile(spool_ / "cfA010x", "Pbob\n");
  // Both names exist on disk but contain a slash, and each is refused with the same message as a
  // missing control file.
  for (const std::string& name : {std::string("./cfA010x"), spool_ / "cfA010x"}) {
    WriteFile(spool_ / "lock", "4711\n" + name + "\n");
    EXPECT_EXIT(GetFileInfo(), testing::ExitedWithCode(0),
                "^Error: couldn't open print control file '" + name + "'\n$");
  }
}

}  // namespace
}  // namespace vprint
