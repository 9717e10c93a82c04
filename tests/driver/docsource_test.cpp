// Opening documents: where a PDF starts in a document's first bytes, and
// the page counts that tell whether Ghostscript converted a PDF whole.
#include "driver/docsource.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "driver/pdfconvert.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

TEST(DocumentSourceTest, PdfStartsWithinTheFirstKilobyteAfterAnythingButPostScriptOrPrinterData) {
  struct Case {
    std::string label;
    std::string start;
    long at;
  };
  const Case cases[] = {
      {"at the start", "%PDF-1.7\n", 0},
      {"after a line end", "\n%PDF-1.4\n", 1},
      {"after CR LF", "\r\n%PDF-1.4\n", 2},
      {"after a byte order mark", "\xEF\xBB\xBF%PDF-1.4\n", 3},
      {"after end-of-job bytes", "\x04\x04%PDF-1.4\n", 2},
      {"ending the first kilobyte", std::string(1019, 'j') + "%PDF-", 1019},
      {"beyond the first kilobyte", std::string(1020, 'j') + "%PDF-", -1},
      {"the magic alone", "%PDF-", 0},
      {"no magic", "%PDF 1.4 is not it\n", -1},
      {"inside PostScript", "%!PS-Adobe-3.0\n% %PDF-1.4 example\n", -1},
      {"inside PostScript after end-of-job bytes", "\x04%!PS\n%PDF-1.4\n", -1},
      {"inside printer-ready data", "\x1B%-12345X@PJL ENTER LANGUAGE=PDF\n%PDF-1.4\n", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PdfStart(c.start.substr(0, kDocumentSampleSize)), c.at) << c.label;
  }
}

TEST(DocumentSourceTest, PostScriptPagesAreCountedByTheirPageCommentsAcrossBlocks) {
  const test::TempDir dir;
  const std::string path = dir / "pages.ps";
  // The third comment straddles the 64 KiB read size; comments not at a
  // line start do not count.
  std::string text = "%!PS\n%%Page: 1 1\nshowpage\n%%Page: 2 2\n% %%Page: x\n";
  text += std::string(65536 - text.size() - 3, 'x') + "\n%%Page: 3 3\nshowpage\n";
  test::WriteFile(path, text);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(PostScriptPageCount(fd), 3);
  close(fd);
  test::WriteFile(path, "%%Page: 1 1\n");
  const int first = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(PostScriptPageCount(first), 1) << "a comment on the first line";
  close(first);
}

}  // namespace
}  // namespace vprint
