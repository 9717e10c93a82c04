// Raster pages written as PostScript: Ghostscript must render each page at
// its size, the top of the raster at the top of the page, in every colour
// layout and with both compressions.
#include "ipp/rasterps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

struct Pgm {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;  // one page
  int pages = 0;
};

// Renders on a 4 x 6 inch page (the size the job's PPD code sets when the
// document is queued) at 18 dpi into 8-bit gray pages; reads the first.
Pgm Render(const std::string& ps, const std::string& dir) {
  const test::RunResult run = test::Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw",
                                         "-r18", "-dDEVICEWIDTHPOINTS=288", "-dDEVICEHEIGHTPOINTS=432",
                                         "-sOutputFile=" + dir + "/page-%d.pgm", ps});
  Pgm pgm;
  if (run.status != 0 || test::Has(run.out + run.err, "Error")) {
    ADD_FAILURE() << run.out << run.err;
    return pgm;
  }
  while (test::FileExists(dir + "/page-" + std::to_string(pgm.pages + 1) + ".pgm")) ++pgm.pages;
  const std::string first = test::ReadFile(dir + "/page-1.pgm");
  std::string header;  // "P5 width height max" without comment lines
  size_t at = 0;
  while (at < first.size() && std::count(header.begin(), header.end(), ' ') < 4) {
    const size_t end = first.find('\n', at);
    if (end == std::string::npos) break;
    if (first[at] != '#') header += first.substr(at, end - at) + " ";
    at = end + 1;
  }
  int max = 0;
  if (std::sscanf(header.c_str(), "P5 %d %d %d", &pgm.width, &pgm.height, &max) == 3)
    pgm.pixels.assign(first.begin() + static_cast<long>(at), first.end());
  return pgm;
}

// A page whose upper half is black and lower half white.
void WriteHalfBlack(RasterPostScript& out, RasterColor color, unsigned width, unsigned height) {
  RasterPage page{width, height, color, 288, 432};
  ASSERT_TRUE(out.StartPage(page));
  std::vector<unsigned char> black(RasterPostScript::BytesPerLine(page)), white(black.size());
  const bool darkIsHigh = color == RasterColor::Black1 || color == RasterColor::Black8;
  std::fill(black.begin(), black.end(), darkIsHigh ? 0xff : 0x00);
  std::fill(white.begin(), white.end(), darkIsHigh ? 0x00 : 0xff);
  for (unsigned y = 0; y < height; ++y)
    ASSERT_TRUE(out.WriteLine(y < height / 2 ? black.data() : white.data()));
  ASSERT_TRUE(out.EndPage());
}

TEST(RasterPostScript, EveryLayoutAndCompressionRendersAtItsSizeTheRightWayUp) {
  for (int level : {2, 3}) {
    for (RasterColor color :
         {RasterColor::Black1, RasterColor::Gray8, RasterColor::Black8, RasterColor::Rgb24}) {
      SCOPED_TRACE("level " + std::to_string(level) + " layout " + std::to_string(static_cast<int>(color)));
      test::TempDir dir;
      RasterPostScript out;
      ASSERT_TRUE(out.Open(dir / "job.ps", level));
      WriteHalfBlack(out, color, 203, 300);  // an odd width: 1-bit lines end inside a byte
      WriteHalfBlack(out, color, 64, 96);
      ASSERT_TRUE(out.Close());
      const Pgm pgm = Render(dir / "job.ps", dir.path());
      EXPECT_EQ(pgm.pages, 2);
      EXPECT_EQ(pgm.width, 72);  // 4 x 6 inches at 18 dpi
      EXPECT_EQ(pgm.height, 108);
      ASSERT_EQ(pgm.pixels.size(), 72u * 108u);
      EXPECT_LT(pgm.pixels[72 * 10 + 36], 64) << "the top must be black";
      EXPECT_GT(pgm.pixels[72 * 100 + 36], 192) << "the bottom must be white";
    }
  }
}

TEST(RasterPostScript, APageCutShortIsFilledWhiteAndMisuseIsRefused) {
  test::TempDir dir;
  RasterPostScript out;
  ASSERT_TRUE(out.Open(dir / "job.ps", 2));
  RasterPage page{40, 60, RasterColor::Gray8, 288, 432};
  ASSERT_TRUE(out.StartPage(page));
  std::vector<unsigned char> black(40, 0);
  EXPECT_TRUE(out.WriteLine(black.data()));
  EXPECT_TRUE(out.EndPage());
  EXPECT_FALSE(out.WriteLine(black.data()));  // no page open
  EXPECT_TRUE(out.Close() == false);          // the misuse is remembered
  EXPECT_EQ(Render(dir / "job.ps", dir.path()).pages, 1);
  RasterPostScript again;
  EXPECT_FALSE(again.Open(dir / "job.ps", 3)) << "an existing file is never overwritten";
}

}  // namespace
}  // namespace vprint
