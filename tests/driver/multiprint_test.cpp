// The filter-mode state file "./.multiprint": what one run leaves for the
// next, and which files a run refuses to take.
#include "driver/multiprint.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/cmdrun.hpp"
#include "common/seams.hpp"
#include "driver/jobwriter.hpp"
#include "driver/runstate.hpp"
#include "spool/printers.hpp"
#include "spool/request.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::FileExists;
using test::ReadFile;
using test::TempDir;

// The state file is named relative to the working directory, so SetUp moves into a temporary
// directory and TearDown moves back. The front-end, request and printer state are reset, and the
// control file name cfA017host1 is set; it identifies the request the state belongs to.
class MultiPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VPRINT_TIME_SCALE", "0.001", 1);
    ReloadSeams();
    InitSysCmdList();
    ASSERT_NE(getcwd(oldCwd_, sizeof oldCwd_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    ResetFrontEndState();
    ResetRequestState();
    ResetPrinterState();
    Request().pControlFile.reset(SaveStr("cfA017host1"));
  }
  void TearDown() override { ASSERT_EQ(chdir(oldCwd_), 0); }

  // A request half-way: document 1 of 3 written into the job data file.
  void FillRunState() {
    FrontEndState& state = FrontEnd();
    state.PrintCnt = 1;
    state.pPrintFile.reset(SaveStr("/spool/vpxx/lab1/D17.dfA017host1"));
    state.pCFile.reset(SaveStr("/spool/vpxx/lab1/C17.dfA017host1"));
    Printer().flUseGui = 1;
    JobWriter().job_params = JobParams{"/spool/lpd/my report.txt", DocumentType::Text, 3, 1};
    // Fractional sizes show how each field is written and how it is read back.
    JobWriter().TextJobParams =
        TextLayout{595.9, 842.2, 18.75f, 20.5f, 21.0f, 22.0f, 1, 90, "Courier-Bold", 9.5, 11.9, 4};
  }

  TempDir dir_;
  char oldCwd_[512];
};

TEST_F(MultiPrintTest, WritesTwentyFourLinesForTheNextDocument) {
  FillRunState();
  // GenMultiPrint advances PrintCnt from 1 to 2 and writes it on the second line, after the
  // control file name. Width and height are written as whole numbers and margins with six
  // decimals; the font size and leading are cut to 9 and 11.
  GenMultiPrint();
  EXPECT_EQ(FrontEnd().PrintCnt, 2);
  EXPECT_EQ(ReadFile(dir_ / ".multiprint"),
            "cfA017host1\n2\n/spool/vpxx/lab1/D17.dfA017host1\n/spool/vpxx/lab1/C17.dfA017host1\n"
            "1\n0\n1\n0\n/spool/lpd/my report.txt\n1\n3\n1\n595\n842\n"
            "18.750000\n20.500000\n21.000000\n22.000000\n1\n90\nCourier-Bold\n9\n11\n4\n");
}

TEST_F(MultiPrintTest, NextRunTakesTheStateOfItsOwnRequest) {
  FillRunState();
  GenMultiPrint();
  // The state is cleared before reading, so every value checked must come from the file.
  ResetFrontEndState();
  ResetPrinterState();
  JobWriter().job_params = JobParams{nullptr, DocumentType::Postscript, 1, 0};
  JobWriter().TextJobParams = TextLayout{};

  ASSERT_TRUE(ReadMultiPrint());
  const FrontEndState& state = FrontEnd();
  EXPECT_EQ(state.PrintCnt, 2);
  // The job data file written from pPrintFile is read back into pDFile.
  EXPECT_STREQ(state.pDFile.get(), "/spool/vpxx/lab1/D17.dfA017host1");
  EXPECT_STREQ(state.pCFile.get(), "/spool/vpxx/lab1/C17.dfA017host1");
  EXPECT_EQ(Printer().flUseGui, 1);
  EXPECT_STREQ(JobWriter().job_params.pName, "/spool/lpd/my report.txt");  // blanks kept
  EXPECT_EQ(JobWriter().job_params.Type, DocumentType::Text);
  EXPECT_EQ(JobWriter().job_params.NumCopies, 3);
  EXPECT_EQ(JobWriter().job_params.Orientation, 1);
  EXPECT_EQ(JobWriter().TextJobParams.Width, 595);
  EXPECT_EQ(JobWriter().TextJobParams.LeftMargin, 18);  // margins lose their fractions
  EXPECT_EQ(JobWriter().TextJobParams.TopMargin, 20);
  EXPECT_STREQ(JobWriter().TextJobParams.pFont, "Courier-Bold");
  EXPECT_EQ(JobWriter().TextJobParams.FontSize, 9);
  EXPECT_EQ(JobWriter().TextJobParams.TabSize, 4);
  EXPECT_TRUE(FileExists(dir_ / ".multiprint"));  // the last run removes it
}

TEST_F(MultiPrintTest, StateOfAnotherOrIncompleteRequestIsRemoved) {
  FillRunState();
  GenMultiPrint();
  const std::string complete = ReadFile(dir_ / ".multiprint");
  // A different control file name, one value short, only the name, or an empty line: each of these
  // is refused.
  const std::string cases[] = {
      "cfA099host2" + complete.substr(complete.find('\n')),               // another request's control file
      complete.substr(0, complete.rfind('\n', complete.size() - 2) + 1),  // 23 values
      "cfA017host1\n",
      "\n",
  };
  for (const auto& content : cases) {
    test::WriteFile(dir_ / ".multiprint", content);
    FrontEnd().PrintCnt = 5;
    EXPECT_FALSE(ReadMultiPrint()) << content;
    // Every refusal resets PrintCnt to 1 and deletes the file.
    EXPECT_EQ(FrontEnd().PrintCnt, 1);
    EXPECT_FALSE(FileExists(dir_ / ".multiprint")) << content;
  }
}

TEST_F(MultiPrintTest, MissingStateOrOneWithoutLineEndIsNotTaken) {
  // With no file at all, nothing is taken and PrintCnt goes back to 1.
  EXPECT_FALSE(ReadMultiPrint());
  EXPECT_EQ(FrontEnd().PrintCnt, 1);
  // A single name with no line end is refused the same way, and PrintCnt again returns to 1.
  test::WriteFile(dir_ / ".multiprint", "cfA017host1");
  FrontEnd().PrintCnt = 4;
  EXPECT_FALSE(ReadMultiPrint());
  EXPECT_EQ(FrontEnd().PrintCnt, 1);
}

TEST_F(MultiPrintTest, UnwritableStateEndsTheRunWithItsMessage) {
  FillRunState();
  test::MakeDirs(dir_ / ".multiprint");  // a directory cannot be opened for writing
  // The failed open ends the process with status 0 and a message naming the file.
  EXPECT_EXIT(GenMultiPrint(), ::testing::ExitedWithCode(0),
              "ERROR: Can't open temporary data file .multiprint\n");
}

}  // namespace
}  // namespace vprint
