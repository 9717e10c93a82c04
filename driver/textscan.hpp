// Lays plain text out as PostScript lines and pages: the scanner reads the
// document in 2,000-byte blocks, expands tabs, escapes what a PostScript
// string cannot hold as it is, wraps long lines at the last blank (keeping
// the indentation) or cuts them, and writes each line as "(...) l" and each
// page as a DSC page section to pPrintOut.
//
// Line length, tab stops and the kept indentation count characters as they
// print: "(" written as "\(" or "é" as "\351" is one character.
//
// The document's bytes are the user's and are never trusted: whatever they
// hold, every line is built in the fixed line buffer (2,000 characters of at
// most four bytes each) and nothing is ever written past it.
#pragma once

#include <cstdint>

namespace vprint {

inline constexpr int32_t kTextBlockSize = 2000;  // one read of the document
inline constexpr int32_t kTextLineSize = 2000;   // the most characters one line holds

// The geometry of the pages of one document, worked out from its layout.
struct TextPageGeometry {
  int32_t MaxLineLen;  // line length limit in printed characters (an escape counts once)
  int32_t Line1Pos;    // baseline of a page's first line, whole points
  double Leading;      // baseline to baseline
  float BottomMargin;  // a line whose baseline falls below it ends the page
  int32_t TabSize;     // characters between tab stops
};

// Truncates towards zero; values beyond the 32-bit range saturate (NaN is 0).
int32_t TruncToInt32(double value);

// Resets the line and page state for a new document. Page 1 is not started
// yet: the caller calls ShowPage(1) once the header is written.
void BeginTextPages(const TextPageGeometry& geometry);
// Ends the current page (if one was started) with "showpage"; with start set
// begins the next page section.
void ShowPage(int start);
// Writes the line buffer as one line and moves to the next baseline, starting
// a new page when the bottom margin is passed.
void PutLine();
// Reads the descriptor to its end (or to a read error) and lays out its text
// (a regular file is read in large pieces but scanned in the very blocks
// that 2,000-byte reads give; other descriptors block by block):
// as UTF-8 decoded into Latin-1 when all of it is well-formed UTF-8 with a
// character beyond ASCII (the rest of the file is checked with pread when
// the first such byte arrives), else as Latin-1 bytes.
void ScanText(int fd);
// Writes the last partial line and the final "showpage" when the document
// had any text (a form feed at its very end starts no further page), and hands everything still held back to pPrintOut (the page
// writer collects its output in large pieces until here); returns the
// number of pages started.
int32_t EndTextPages();

}  // namespace vprint
