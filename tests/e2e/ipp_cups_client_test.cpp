// A real IPP client: a private CUPS daemon adds vprint-ipp's printer as a
// driverless queue (lpadmin -m everywhere) and prints a PDF, a text file
// and a JPEG to it, two-sided and from the second tray. The printer
// emulator receives PostScript that Ghostscript interprets with each
// document's page count, holding the PPD's code for those choices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/ipp_sandbox.hpp"

namespace vprint::test {
namespace {

constexpr char kAddress[] = "127.0.0.85";

TEST(IppCupsClientTest, DriverlessQueuePrintsPdfTextAndJpegTwoSidedFromTheSecondTray) {
  if (test::Run(
          {"sh", "-c",
           "command -v gs && test -x /usr/lib/cups/backend/ipp && test -x /usr/lib/cups/filter/pdftopdf"})
          .status != 0)
    GTEST_SKIP() << "CUPS's ipp backend, cups-filters or gs is missing (scripts/deps.sh installs them)";
  IppSandbox ipp(kAddress, 23687, 23688);
  ipp.WriteQueues({{"laser", "laser.ppd"}});
  const std::string why = ipp.Start("laser");
  ASSERT_TRUE(why.empty()) << why;

  TempDir dir;
  PrivateCupsd cupsd(dir / "cups", ipp.box().app(), {});
  test::Run({"ln", "-s", "/usr/lib/cups/backend/ipp", dir / "cups/bin/backend/ipp"});
  const std::string started = cupsd.Start();
  if (!started.empty()) GTEST_SKIP() << started;
  const std::string uri = "ipp://127.0.0.1:" + std::to_string(ipp.port()) + "/ipp/print/laser";
  const RunResult added = cupsd.Client({"lpadmin", "-p", "office", "-E", "-v", uri, "-m", "everywhere"});
  ASSERT_EQ(added.status, 0) << added.out << added.err << cupsd.ErrorLog();

  ASSERT_EQ(test::Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                       "-sOutputFile=" + (dir / "three.pdf"), "-c",
                       "/Helvetica findfont 30 scalefont setfont 1 1 3 { 72 600 moveto 10 string cvs show "
                       "showpage } for"})
                .status,
            0);
  WriteFile(dir / "note.txt", "A note printed from a driverless queue.\n");
  ASSERT_EQ(
      test::Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=jpeg", "-r20",
                 "-sOutputFile=" + (dir / "photo.jpg"), "-c", "0.4 setgray 0 0 400 500 rectfill showpage"})
          .status,
      0);
  const std::vector<std::pair<std::string, int>> documents = {
      {"three.pdf", 3}, {"note.txt", 1}, {"photo.jpg", 1}};
  for (size_t n = 0; n < documents.size(); ++n) {
    const auto& [file, pages] = documents[n];
    SCOPED_TRACE(file);
    // The driverless queue's PPD names the second tray Tray2 and sends it as
    // media-source tray-2.
    const RunResult printed = cupsd.Client(
        {"lp", "-d", "office", "-o", "sides=two-sided-long-edge", "-o", "InputSlot=Tray2", dir / file});
    ASSERT_EQ(printed.status, 0) << printed.out << printed.err;
    ASSERT_TRUE(WaitFor([&] { return ipp.ReceivedJobs().size() == n + 1; }, std::chrono::seconds(60)))
        << cupsd.ErrorLog() << ReadFile(ipp.LogPath());
    const std::string job = ipp.ReceivedJobs().back();
    WriteFile(dir / "job.ps", job);
    EXPECT_EQ(GhostscriptPages(dir / "job.ps"), pages);
    EXPECT_TRUE(Has(job, "(vp-duplex long)")) << job.substr(0, 2000);
    EXPECT_TRUE(Has(job, "(vp-slot tray2)")) << job.substr(0, 2000);
  }
}

}  // namespace
}  // namespace vprint::test
