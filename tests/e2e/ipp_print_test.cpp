// Documents printed through vprint-ipp end as the suite's jobs at the
// printer: PDF, plain text, JPEG and PWG raster become PostScript that
// Ghostscript interprets with the document's page count, holding the PPD's
// code for the job's choices (sides, tray, bin), and the IPP job's state
// follows the queued job to its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/ipp_sandbox.hpp"

namespace vprint::test {
namespace {

constexpr char kAddress[] = "127.0.0.82";

// Serves one queue, laser, through a sandboxed vprint-ipp. Each test prints with Print and then
// reads what the emulated printer received, through LastJob and Pages.
class IppPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both tools are needed: ipptool sends the requests, and gs makes the sample documents and
    // counts the pages of received jobs.
    if (test::Run({"sh", "-c", "command -v ipptool && command -v gs"}).status != 0)
      GTEST_SKIP() << "ipptool or gs is missing (scripts/deps.sh installs cups-ipp-utils and ghostscript)";
    ipp_.WriteQueues({{"laser", "laser.ppd"}});
    // Start returns an empty string when the server came up, else the reason it did not.
    const std::string why = ipp_.Start("laser");
    ASSERT_TRUE(why.empty()) << why;
  }

  // Prints file as format with the job attribute lines given (ipptool
  // syntax) and waits until the IPP job has ended; the ipptool report.
  RunResult Print(const std::string& file, const std::string& format, const std::string& jobAttrs,
                  const std::string& user = "ann") {
    // Every call overwrites this one file, so Print calls must run one at a time.
    const std::string test = dir_ / "print.test";
    // The Print-Job request's job-id becomes $job-id for the second request. That request polls
    // until job-state is above 6 (canceled, aborted or completed), at most 600 times. Aborted and
    // canceled also end the loop, so callers check for completed themselves.
    WriteFile(
        test,
        "{ NAME \"print\" OPERATION Print-Job GROUP operation-attributes-tag\n"
        "ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en\n"
        "ATTR uri printer-uri $uri ATTR name requesting-user-name " +
            user +
            "\n"
            "ATTR mimeMediaType document-format " +
            format + "\nGROUP job-attributes-tag\n" + jobAttrs + "\nFILE " + file +
            "\nSTATUS successful-ok EXPECT job-id }\n"
            "{ NAME \"wait\" OPERATION Get-Job-Attributes GROUP operation-attributes-tag\n"
            "ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en\n"
            "ATTR uri printer-uri $uri ATTR integer job-id $job-id ATTR name requesting-user-name " +
            user +
            "\nSTATUS successful-ok EXPECT job-state WITH-VALUE >6 REPEAT-NO-MATCH REPEAT-LIMIT 600\n"
            "DISPLAY job-state DISPLAY job-state-message }\n");
    // With -tv the report includes the DISPLAY values, and the tests search it for the job state.
    return ipp_.Ipp({"-tv", test}, "laser", dir_.path());
  }

  // Pages are drawn with a PostScript program given through -c and written out by pdfwrite.
  std::string MakePdf(int pages) {
    std::string ps;
    for (int p = 1; p <= pages; ++p)
      ps += "/Helvetica findfont 30 scalefont setfont 72 600 moveto (page " + std::to_string(p) +
            ") show showpage ";
    // The name comes from the page count, so MakePdf(3) writes 3pages.pdf, and a second call with
    // the same count overwrites it.
    const std::string pdf = dir_ / (std::to_string(pages) + "pages.pdf");
    // EXPECT rather than ASSERT, since the function must still return the path.
    EXPECT_EQ(test::Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                         "-sOutputFile=" + pdf, "-c", ps})
                  .status,
              0);
    return pdf;
  }

  std::string LastJob() {
    const std::vector<std::string> jobs = ipp_.ReceivedJobs();
    // An empty string when nothing arrived makes the later Has checks fail instead of indexing an
    // empty vector.
    return jobs.empty() ? "" : jobs.back();
  }

  int Pages(const std::string& job) {
    // Reuses job.ps each time, so only the latest job's file stays on disk.
    WriteFile(dir_ / "job.ps", job);
    return GhostscriptPages(dir_ / "job.ps");
  }

  TempDir dir_;
  IppSandbox ipp_{kAddress, 23683, 23684};
};

TEST_F(IppPrintTest, PdfWithTwoSidesAndAnotherTrayCarriesTheirCode) {
  const RunResult run = Print(MakePdf(3), "application/pdf",
                              "ATTR keyword sides two-sided-long-edge\n"
                              "ATTR collection media-col { MEMBER keyword media-source tray-2 }\n"
                              "ATTR keyword output-bin stacker-2");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "job-state (enum) = completed")) << run.out;
  ASSERT_EQ(ipp_.ReceivedJobs().size(), 1u);
  const std::string job = LastJob();
  EXPECT_EQ(Pages(job), 3);
  EXPECT_TRUE(Has(job, "(vp-duplex long)")) << job.substr(0, 3000);
  EXPECT_TRUE(Has(job, "(vp-slot tray2)"));
  EXPECT_TRUE(Has(job, "(vp-bin stacker2)"));
  // Guards against the default tray's code being sent alongside the chosen one.
  EXPECT_FALSE(Has(job, "(vp-slot tray1)"));
}

TEST_F(IppPrintTest, TextAndJpegAndRasterPrintWithTheirPageCounts) {
  // The form feed starts a new page, so this text gives two pages.
  WriteFile(dir_ / "note.txt", "first line\nsecond line\f" + std::string("next page\n"));
  ASSERT_EQ(Print(dir_ / "note.txt", "text/plain", "ATTR keyword sides one-sided").status, 0);
  EXPECT_EQ(Pages(LastJob()), 2);
  // sides one-sided should turn into the PPD's no-duplex code.
  EXPECT_TRUE(Has(LastJob(), "(vp-duplex none)"));

  const std::string jpeg = dir_ / "photo.jpg";
  ASSERT_EQ(test::Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=jpeg", "-r30",
                       "-sOutputFile=" + jpeg, "-c", "0.3 setgray 0 0 300 400 rectfill showpage"})
                .status,
            0);
  const RunResult photo =
      Print(jpeg, "image/jpeg", "ATTR collection media-col { MEMBER keyword media-source tray-2 }");
  ASSERT_EQ(photo.status, 0) << photo.out;
  EXPECT_EQ(Pages(LastJob()), 1);
  EXPECT_TRUE(Has(LastJob(), "(vp-slot tray2)"));

  const std::string raster = dir_ / "two.pwg";
  // The two-page PDF is rendered to PWG raster at 600 dpi with 8 bits per color. The received job
  // must keep both pages.
  ASSERT_EQ(test::Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pwgraster", "-r600",
                       "-dcupsColorSpace=18", "-dcupsBitsPerColor=8", "-sOutputFile=" + raster, MakePdf(2)})
                .status,
            0);
  ASSERT_EQ(Print(raster, "image/pwg-raster", "ATTR keyword sides two-sided-short-edge").status, 0);
  EXPECT_EQ(Pages(LastJob()), 2);
  EXPECT_TRUE(Has(LastJob(), "(vp-duplex short)"));
  // Each Print waited for its job to end, so every document has arrived by now, one job each.
  EXPECT_EQ(ipp_.ReceivedJobs().size(), 3u);
}

}  // namespace
}  // namespace vprint::test
