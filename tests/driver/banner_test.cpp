// Banner pages: the exact page, the line positions with and without a
// title, values that would end a PostScript string, and when a banner is
// written at all.
#include "driver/banner.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/pool.hpp"
#include "driver/jobwriter.hpp"
#include "driver/modelname.hpp"
#include "ppd/ppd.hpp"
#include "spool/printers.hpp"
#include "spool/request.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

// The PostScript every banner page starts with: the helper definitions, a box near the top of the
// page and two font selections. Each test appends its own text lines and showpage to it, and every
// line ends in CR LF, so a comparison must match those bytes exactly.
const std::string kProlog =
    "%!PS-Adobe-3.0\r\n/inch { 72 mul } def\r\n"
    "/pt { inch exch inch exch } def\r\n"
    "/sf { findfont exch scalefont setfont } def\r\n"
    "/tl { pt moveto show } def\r\n"
    "/dln { pt lineto } def\r\n"
    "/drawbox {setlinewidth pt moveto dln dln dln dln closepath stroke } def\r\n"
    "0.5 7.75 0.5 8.5 8 8.5 8 7.75 0.5 7.75 3 drawbox\r\n20 /Times-Italic sf \r\n"
    "0 0 0 setrgbcolor\r\n36.5 /Times-Italic sf \r\n";

// Each test writes one banner into a fresh file in a temporary folder, with a fixed user, job file
// and host, no title, the generic model and a PostScript document.
class BannerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The zone is set to UTC and re-read with tzset, so the date and time lines come out the same
    // on any machine.
    setenv("TZ", "UTC", 1);
    tzset();
    path_ = dir_ / "job";
    // The banner is written to this stream, and TearDown closes it, so a test that replaces it
    // must leave an open stream or null behind.
    JobWriter().pPrintOut = std::fopen(path_.c_str(), "w");
    JobWriter().pPerson = "ann";
    RequestState& request = Request();
    request.pJobName.reset(SaveStr("%s", "/home/ann/q3 report.ps"));
    request.pHostName.reset(SaveStr("%s", "lab-host"));
    request.pJobTitle.reset();
    SetModelName();  // no PPD loaded: the generic model
    InitJobParams(&JobWriter().job_params);
    JobWriter().job_params.Type = DocumentType::Postscript;
  }
  void TearDown() override {
    if (JobWriter().pPrintOut != nullptr) std::fclose(JobWriter().pPrintOut);
    JobWriter().pPrintOut = nullptr;
    // Resetting the printer state and the title keeps flBannerPage and a test's title from
    // reaching the next test.
    ResetPrinterState();
    Request().pJobTitle.reset();
  }
  std::string Written() {
    // The stream is still open, so the flush is needed; without it the file would be read before
    // the buffered banner reaches it.
    std::fflush(JobWriter().pPrintOut);
    return test::ReadFile(path_);
  }

  test::TempDir dir_;
  std::string path_;
};

constexpr std::time_t kMoment = 1781452805;  // 2026-06-14 16:00:05 UTC

// Without a title the lines step down one inch from 8: model 8, user 7, file 6, host 5, date 4,
// time 3. The file line keeps only the part of the job name after its last slash.
TEST_F(BannerTest, PageWithoutTitlePlacesHostDateAndTimeAt5To3Inches) {
  WriteBannerPage(kMoment);
  EXPECT_EQ(Written(), kProlog +
                           "(Vantra printer) 0.61 8 tl\r\n"
                           "(User name: ann) 1.25 7 tl\r\n"
                           "(File Name: q3 report.ps) 1.25 6 tl\r\n"
                           "(Host: lab-host) 1.25 5 tl\r\n"
                           "(Date: 06/14/26) 1.25 4 tl\r\n"
                           "(Time: 16:00:05) 1.25 3 tl\r\n"
                           "showpage\r\n");
}

// A title takes the line at 5 and pushes host, date and time down to 4, 3 and 2. A backslash is
// put before each parenthesis and backslash, so "a) show (b\" cannot close the string and run show
// as code.
TEST_F(BannerTest, TitleTakesALineAndStringBreakersAreEscaped) {
  Request().pJobTitle.reset(SaveStr("%s", "a) show (b\\"));
  JobWriter().pPerson = "x)y";
  WriteBannerPage(kMoment);
  const std::string page = Written();
  EXPECT_NE(page.find("(User name: x\\)y) 1.25 7 tl\r\n"), std::string::npos) << page;
  EXPECT_NE(page.find("(Title: a\\) show \\(b\\\\) 1.25 5 tl\r\n"), std::string::npos) << page;
  EXPECT_NE(
      page.find("(Host: lab-host) 1.25 4 tl\r\n(Date: 06/14/26) 1.25 3 tl\r\n(Time: 16:00:05) 1.25 2 tl\r\n"),
      std::string::npos)
      << page;
}

// Each case loads a PPD whose ModelName line sets the model, reopens the output file empty and
// calls GenBanner, which always prints the model line. A banner is written only when expected:
// flBannerPage 0 or a Text document gives none, and a PCL document gets one only with the exact
// model name, which a trailing space inside the quotes is enough to lose.
TEST_F(BannerTest, WrittenOnlyForPostscriptUnlessTheModelTakesAnyType) {
  struct Case {
    int flBannerPage;
    DocumentType type;
    const char* ppd;  // ModelName line, or "" for none
    bool written;
  };
  const Case cases[] = {
      {0, DocumentType::Postscript, "", false},
      {1, DocumentType::Postscript, "", true},
      {1, DocumentType::Text, "", false},
      {1, DocumentType::PclOther, "*ModelName: \"Vantra Pagerra Q30/Q40\"\n", true},
      {1, DocumentType::PclOther, "*ModelName: \"Vantra Pagerra Q30/Q40 \"\n", false},
  };
  for (const Case& c : cases) {
    test::WriteFile(dir_ / "m.ppd", std::string("*PPD-Adobe: \"4.3\"\n") + c.ppd);
    testing::internal::CaptureStderr();
    LoadPpdFile((dir_ / "m.ppd").c_str());
    testing::internal::GetCapturedStderr();
    SetModelName();
    std::fclose(JobWriter().pPrintOut);
    JobWriter().pPrintOut = std::fopen(path_.c_str(), "w");
    Printer().flBannerPage = c.flBannerPage;
    JobWriter().job_params.Type = c.type;
    testing::internal::CaptureStdout();
    GenBanner();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("PrinterModel = ") + PrinterModel() + "\n");
    EXPECT_EQ(!Written().empty(), c.written) << c.ppd << static_cast<int>(c.type);
  }
  ReleasePpdStore();
}

}  // namespace
}  // namespace vprint
