// Raster pages (from PWG raster, Apple raster, JPEG or PNG documents, which
// the IPP server decodes into lines) written as a PostScript document: each
// page one image at the raster's resolution, scaled to the page size, its
// samples compressed (Flate for language level 3, RunLength for level 2)
// and ASCII85-encoded so the job stays printable text. The result goes to
// the queue through the front end like any PostScript document.
#pragma once

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vprint {

// How a raster line's bytes are to be read.
enum class RasterColor {
  Black1,  // 1 bit per pixel, 1 = black
  Gray8,   // 8 bits, 0 = black
  Black8,  // 8 bits, 255 = black
  Rgb24,   // 8 bits per component, red green blue
};

struct RasterPage {
  unsigned width = 0, height = 0;  // pixels
  RasterColor color = RasterColor::Gray8;
  double pageWidth = 612, pageHeight = 792;  // points
};

class RasterPostScript {
 public:
  RasterPostScript() = default;
  ~RasterPostScript();
  RasterPostScript(const RasterPostScript&) = delete;
  RasterPostScript& operator=(const RasterPostScript&) = delete;

  // Creates the file; false when it cannot be written.
  bool Open(const std::string& path, int languageLevel);
  bool StartPage(const RasterPage& page);
  // One line of the page, top line first: BytesPerLine(page) bytes.
  bool WriteLine(const unsigned char* line);
  bool EndPage();
  // Writes the trailer and closes; false when anything failed on the way.
  bool Close();
  unsigned pages() const { return pages_; }

  static size_t BytesPerLine(const RasterPage& page);

 private:
  void Encode(const unsigned char* data, size_t size, bool last);
  void RunLength(const unsigned char* data, size_t size, bool last);
  void Ascii85(const unsigned char* data, size_t size, bool last);

  FILE* out_ = nullptr;
  bool flate_ = false;
  bool ok_ = true;
  bool inPage_ = false;
  unsigned pages_ = 0;
  unsigned linesLeft_ = 0;
  RasterPage page_;
  z_stream zs_{};
  std::vector<unsigned char> pending85_;  // up to 3 bytes waiting for a 4-byte group
  std::vector<unsigned char> pendingRle_;
  int column_ = 0;
};

}  // namespace vprint
