// CUPS's IPP conformance files (Debian cups-ipp-utils), run with ipptool
// against vprint-ipp serving one queue of a monochrome 300 dpi PostScript
// laser printer. The sample documents the files print are made here with
// Ghostscript: the PWG raster samples of this printer's resolution and
// raster types for real, the others as empty files, which the files skip
// because the printer does not offer that resolution or type.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/ipp_sandbox.hpp"

namespace vprint::test {
namespace {

constexpr char kIppToolDir[] = "/usr/share/cups/ipptool";
constexpr char kAddress[] = "127.0.0.81";

// A page or more of PostScript with text and grays, size in points.
std::string SampleSource(int width, int height, int pages) {
  std::string ps =
      "%!PS\n<< /PageSize [" + std::to_string(width) + " " + std::to_string(height) + "] >> setpagedevice\n";
  for (int p = 1; p <= pages; ++p)
    ps += "/Helvetica findfont 24 scalefont setfont 36 " + std::to_string(height - 72) +
          " moveto (Sample page " + std::to_string(p) + ") show 0.5 setgray 36 36 " +
          std::to_string(width - 72) + " 72 rectfill showpage\n";
  return ps;
}

// Makes the sample file rel (a FILE of the conformance files) under dir:
// a real PWG raster document when the printer offers its resolution and
// type, else an empty file.
bool MakeSample(const std::string& dir, const std::string& rel) {
  const std::string path = dir + "/" + rel;
  MakeDirs(path.substr(0, path.rfind('/')));
  const bool ours = Has(rel, "-300dpi/") && (Has(rel, "/black-1/") || Has(rel, "/sgray-8/"));
  if (!ours) {
    WriteFile(path, "");
    return true;
  }
  const bool photo = Has(rel, "jpg-4x6");
  const bool a4 = Has(rel, "-a4-");
  const int width = photo ? 288 : a4 ? 595 : 612, height = photo ? 432 : a4 ? 842 : 792;
  const std::string source = path + ".ps";
  WriteFile(source, SampleSource(width, height, Has(rel, "document-") ? 2 : 1));
  const bool black = Has(rel, "/black-1/");
  return Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pwgraster", "-r300",
              black ? "-dcupsColorSpace=3" : "-dcupsColorSpace=18",
              black ? "-dcupsBitsPerColor=1" : "-dcupsBitsPerColor=8", "-sOutputFile=" + path, source})
             .status == 0;
}

class IppConformanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::Run({"sh", "-c", "command -v ipptool && command -v gs"}).status != 0 ||
        !FileExists(std::string(kIppToolDir) + "/ipp-everywhere.test"))
      GTEST_SKIP() << "ipptool or its test files are missing (scripts/deps.sh installs cups-ipp-utils)";
    for (const char* file : {"ipp-1.1.test", "ipp-2.0.test", "ipp-everywhere.test"})
      test::Run({"cp", std::string(kIppToolDir) + "/" + file, dir_.path()});
    std::ifstream everywhere(dir_ / "ipp-everywhere.test");
    std::set<std::string> files;
    for (std::string line; std::getline(everywhere, line);) {
      const size_t at = line.find("FILE ");
      if (at != std::string::npos && line.find_first_not_of(" \t") == at) files.insert(line.substr(at + 5));
    }
    for (const std::string& file : files) ASSERT_TRUE(MakeSample(dir_.path(), file)) << file;
    ASSERT_EQ(
        test::Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                   "-sOutputFile=" + (dir_ / "sample.pdf"), "-c",
                   "/Helvetica findfont 20 scalefont setfont 72 700 moveto (conformance) show showpage"})
            .status,
        0);
    ipp_.WriteQueues({{"desk", "mono300.ppd"}});
    const std::string why = ipp_.Start("desk");
    ASSERT_TRUE(why.empty()) << why;
  }

  RunResult RunFile(const std::string& file, bool goOn) {
    std::vector<std::string> args{"-t", "-f", dir_ / "sample.pdf"};
    if (goOn) args.push_back("-I");
    args.push_back(file);
    return ipp_.Ipp(args, "desk", dir_.path());
  }

  TempDir dir_;
  IppSandbox ipp_{kAddress, 23681, 23682};
};

TEST_F(IppConformanceTest, Ipp11AndIpp20PassWhole) {
  for (const char* file : {"ipp-1.1.test", "ipp-2.0.test"}) {
    const RunResult run = RunFile(file, false);
    EXPECT_EQ(run.status, 0) << file << "\n" << run.out << run.err;
    EXPECT_FALSE(Has(run.out, "[FAIL]")) << run.out;
  }
  EXPECT_TRUE(ipp_.Running());
}

// The printer lacks what these need: a way to identify itself (no display,
// light or sound the suite can reach), supply levels (its status answer
// carries none), and document overrides (pages of one job printed with
// other attributes). Every other test of the file passes or is skipped as
// the file allows.
TEST_F(IppConformanceTest, IppEverywherePassesButForWhatThePrinterLacks) {
  const RunResult run = RunFile("ipp-everywhere.test", true);
  std::vector<std::string> failed, expected;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (Has(line, "[FAIL]")) failed.push_back(line.substr(0, line.find_last_not_of(" [FAIL]") + 1));
    if (Has(line, "EXPECTED:")) expected.push_back(line.substr(line.find("EXPECTED:") + 10));
  }
  ASSERT_EQ(failed.size(), 1u) << run.out;
  EXPECT_TRUE(Has(failed[0], "Required Operations and Attributes")) << failed[0];
  const std::set<std::string> lacking = {"identify-actions-default WITH-VALUE /^(display|flash|sound|speak)/",
                                         "identify-actions-supported", "overrides-supported",
                                         "printer-supply", "printer-supply-description"};
  for (const std::string& what : expected) EXPECT_TRUE(lacking.count(what)) << "unexpected failure: " << what;
  EXPECT_GE(Count(run.out, "[PASS]"), 60u) << run.out;
  EXPECT_TRUE(ipp_.Running());
}

}  // namespace
}  // namespace vprint::test
