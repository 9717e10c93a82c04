#include "driver/textps.hpp"

#include <unistd.h>

#include <cstdio>

#include "driver/docsource.hpp"
#include "driver/psquote.hpp"

namespace vprint {

namespace {

const char* OrEmpty(const char* text) {
  return text != nullptr ? text : "";
}

// The page start procedure: moves to the first baseline, turning the frame
// first when the text is set in landscape.
void WritePageStartProcedure(const TextLayout& layout) {
  JobWriterState& writer = JobWriter();
  double left = layout.LeftMargin;
  if (layout.Orientation == 0) {
    std::fprintf(writer.pPrintOut, "/ip { %f %f moveto } bind def\n", left,
                 layout.Height - layout.TopMargin - layout.Leading);
    return;
  }
  if (layout.Rotation == 90) {
    std::fprintf(writer.pPrintOut, "/ip { %f 0 translate 90 rotate", layout.Width);
  } else {
    std::fprintf(writer.pPrintOut, "/ip { 0 %f translate -90 rotate", layout.Height);
  }
  std::fprintf(writer.pPrintOut, " %f %f moveto } bind def\n", left,
               layout.Width - layout.TopMargin - layout.Leading);
}

// The text font is used with ISO Latin-1 instead of its standard encoding,
// with the Windows-1252 characters at 0x80 to 0x9F (glyph names that the
// standard fonts carry), so the converter's bytes print as the letters and
// signs they are. The prolog defines the re-encoding; the setup applies it
// to the font once the font resource is in place, under a name of its own,
// so PostScript later in the job still finds the font as it was.
constexpr char kReencodeProcedure[] =
    "/reencodeISO { findfont dup length dict begin { 1 index /FID ne { def } { pop pop } ifelse } forall "
    "/Encoding ISOLatin1Encoding 256 array copy dup 128 [ /Euro /.notdef /quotesinglbase /florin "
    "/quotedblbase /ellipsis /dagger /daggerdbl /circumflex /perthousand /Scaron /guilsinglleft /OE "
    "/.notdef /Zcaron /.notdef /.notdef /quoteleft /quoteright /quotedblleft /quotedblright /bullet "
    "/endash /emdash /tilde /trademark /scaron /guilsinglright /oe /.notdef /zcaron /Ydieresis ] "
    "putinterval def currentdict end definefont pop } bind def\n";
constexpr char kLatin1Suffix[] = "-ISOLatin1";

void WriteTextHeader(const char* title, const TextLayout& layout) {
  JobWriterState& writer = JobWriter();
  std::fprintf(writer.pPrintOut, "%%!PS-Adobe-3.0\n%%%%Title: %s\n%%%%Creator: %s\n%%%%Pages: (atend)\n",
               PsCommentText(title).c_str(), kTextCreator);
  std::fprintf(writer.pPrintOut, "%%%%BoundingBox: 0 0 %d %d\n%%%%BeginProlog\n",
               TruncToInt32(layout.Width + kBoundingBoxAddend),
               TruncToInt32(layout.Height + kBoundingBoxAddend));
  WritePageStartProcedure(layout);
  std::fprintf(writer.pPrintOut, "/l { show %f currentpoint exch pop %f sub moveto } bind def\n",
               static_cast<double>(layout.LeftMargin), layout.Leading);
  std::fputs(kReencodeProcedure, writer.pPrintOut);
  const char* font = OrEmpty(layout.pFont);
  std::fprintf(writer.pPrintOut, "%%%%EndProlog\n\n%%%%BeginSetup\n%%%%IncludeResource: font %s\n", font);
  std::fprintf(writer.pPrintOut, "/%s%s /%s reencodeISO\n", font, kLatin1Suffix, font);
  std::fprintf(writer.pPrintOut, "/%s%s findfont %f scalefont setfont\n", font, kLatin1Suffix,
               layout.FontSize);
  GenPpdCode();
  GenNonPpdCode();
  std::fputs("%%EndSetup\n\n", writer.pPrintOut);
}

void WriteTrailer(int32_t pages) {
  std::fprintf(JobWriter().pPrintOut, "%%%%Trailer\n%%%%Pages: %d\n%%%%EOF\n", pages);
}

// A job whose text did not reach the output must not be queued as if it had.
void CheckOutput() {
  JobWriterState& writer = JobWriter();
  if (std::fflush(writer.pPrintOut) == 0 && !std::ferror(writer.pPrintOut)) return;
  CannotWriteJob();
}

}  // namespace

TextPageGeometry TextGeometry(const TextLayout& layout) {
  TextPageGeometry geometry{};
  if (layout.Orientation == 0) {
    geometry.Line1Pos = TruncToInt32(layout.Height - layout.TopMargin - layout.Leading);
    geometry.MaxLineLen =
        TruncToInt32((layout.Width - layout.LeftMargin - layout.RightMargin) / kCharAdvance);
  } else {
    geometry.Line1Pos = TruncToInt32(layout.Width - layout.TopMargin - layout.Leading);
    geometry.MaxLineLen = TruncToInt32((layout.Height - 2.0 * layout.LeftMargin) / kCharAdvance);
  }
  geometry.Leading = layout.Leading;
  geometry.BottomMargin = layout.BottomMargin;
  geometry.TabSize = layout.TabSize;
  return geometry;
}

void ascii_print(int fd, const char* title, const TextLayout& layout) {
  lseek(fd, 0, SEEK_SET);
  BeginTextPages(TextGeometry(layout));
  WriteTextHeader(title, layout);
  ShowPage(1);
  ScanText(fd);
  WriteTrailer(EndTextPages());
  CheckOutput();
}

void PrintJob(const Document& document) {
  JobWriterState& writer = JobWriter();
  switch (writer.job_params.Type) {
    case DocumentType::Text:
      ascii_print(document.fd.get(), writer.job_params.pName, writer.TextJobParams);
      break;
    case DocumentType::Postscript:
      WriteHeader();
      GenSetup();
      WriteFile(document);
      break;
    case DocumentType::PclOther:
      break;  // copied unchanged by the caller
  }
}

}  // namespace vprint
