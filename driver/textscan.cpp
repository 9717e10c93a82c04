#include "driver/textscan.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "driver/jobwriter.hpp"

namespace vprint {

namespace {

// The longest escaped form of one byte ("\ooo"). The line length limit is
// kept this far below the buffer's end, so an escaped byte always fits.
constexpr int32_t kMaxEscapedSize = 4;

enum class ByteKind : uint8_t { Plain, Blank, Tab, LineFeed, FormFeed };

// How each byte is scanned and, for plain bytes, how it is written inside a
// PostScript string: "(", ")" and "\" get a backslash, bytes below 0x20 and
// above 0x7E become "\ooo", all others stay as they are.
struct ByteTable {
  ByteKind kind[256];
  uint8_t size[256];
  char escaped[256][kMaxEscapedSize];
};

constexpr ByteTable MakeByteTable() {
  ByteTable table{};
  for (int c = 0; c < 256; ++c) {
    char* out = table.escaped[c];
    table.kind[c] = ByteKind::Plain;
    if (c == '(' || c == ')' || c == '\\') {
      out[0] = '\\';
      out[1] = static_cast<char>(c);
      table.size[c] = 2;
    } else if (c < 0x20 || c > 0x7E) {
      out[0] = '\\';
      out[1] = static_cast<char>('0' + (c >> 6));
      out[2] = static_cast<char>('0' + ((c >> 3) & 7));
      out[3] = static_cast<char>('0' + (c & 7));
      table.size[c] = 4;
    } else {
      out[0] = static_cast<char>(c);
      table.size[c] = 1;
    }
  }
  table.kind[' '] = ByteKind::Blank;
  table.kind['\t'] = ByteKind::Tab;
  table.kind['\n'] = ByteKind::LineFeed;
  table.kind['\f'] = ByteKind::FormFeed;
  return table;
}

constexpr ByteTable kBytes = MakeByteTable();

// Converter state, set up afresh for every document.
unsigned char IB[kTextBlockSize];  // the input block being scanned
unsigned char OB[kTextLineSize];   // the line being built, in escaped form
int32_t OBI = 0;                   // bytes in OB; every length test counts these
int32_t MaxLineLen = 0;            // line length limit in bytes of OB
int32_t LineLimit = 0;             // MaxLineLen, capped so an escaped byte fits in OB
int32_t Line1Pos = 0;              // baseline of a page's first line
int32_t LinePos = 0;               // baseline of the current line
int32_t PageCnt = 0;               // pages started
int32_t LineCnt = 0;               // lines written in this document
int32_t BreakPos = 0;              // index in IB of the last blank or tab; 0: none
TextPageGeometry Geometry{};

void Write(const void* data, size_t size) {
  fwrite_unlocked(data, 1, size, pPrintOut);
}

void AppendEscaped(unsigned char c) {
  std::memcpy(OB + OBI, kBytes.escaped[c], kMaxEscapedSize);
  OBI += kBytes.size[c];
}

// Blanks are appended without a length test; only a full buffer makes the
// line go out as it is, and the rest of the blanks continue on the next line.
void AppendBlanks(int32_t count) {
  while (count > 0) {
    if (OBI == kTextLineSize) PutLine();
    int32_t room = std::min(count, kTextLineSize - OBI);
    std::memset(OB + OBI, ' ', static_cast<size_t>(room));
    OBI += room;
    count -= room;
  }
}

// How far the continuation of a wrapped line is indented, from the line just
// written (length bytes of OB): 0 for an empty line, 1 when it starts with a
// non-blank, else 1 + its leading blanks; a line of blanks only gives its
// length.
int32_t Indentation(int32_t length) {
  if (length == 0) return 0;
  if (OB[0] != ' ') return 1;
  int32_t blanks = 0;
  while (blanks < length && OB[blanks] == ' ') ++blanks;
  return blanks == length ? length : blanks + 1;
}

// A plain byte arrived at a full line. Wraps at the last blank of the line
// when the scan still knows where that blank came from, and reads the broken
// word again onto the new line; otherwise cuts the line here. Returns the
// index in IB where the scan goes on.
int32_t BreakLine(int32_t at) {
  const void* blank = OBI > 1 ? memrchr(OB + 1, ' ', static_cast<size_t>(OBI - 1)) : nullptr;
  if (blank == nullptr || BreakPos == 0) {
    PutLine();
    AppendEscaped(IB[at]);
    return at;
  }
  OBI = static_cast<int32_t>(static_cast<const unsigned char*>(blank) - OB);
  int32_t written = OBI;
  PutLine();
  int32_t indent = Indentation(written);
  if (indent > 0 && indent < LineLimit / 2) OBI = indent - 1;  // OB still starts with those blanks
  at = BreakPos + 1;
  BreakPos = 0;
  AppendEscaped(IB[at]);
  return at;
}

void ScanBlock(int32_t length) {
  BreakPos = 0;
  for (int32_t i = 0; i < length; ++i) {
    unsigned char c = IB[i];
    switch (kBytes.kind[c]) {
      case ByteKind::Plain:
        if (OBI >= LineLimit) {
          i = BreakLine(i);
        } else {
          AppendEscaped(c);
        }
        break;
      case ByteKind::Blank:
        BreakPos = i;
        AppendBlanks(1);
        break;
      case ByteKind::Tab:
        BreakPos = i;
        AppendBlanks(Geometry.TabSize - OBI % Geometry.TabSize);
        break;
      case ByteKind::LineFeed:
        PutLine();
        break;
      case ByteKind::FormFeed:
        PutLine();
        ShowPage(1);
        break;
    }
  }
}

}  // namespace

int32_t TruncToInt32(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(std::trunc(value), kMin, kMax));
}

void BeginTextPages(const TextPageGeometry& geometry) {
  Geometry = geometry;
  // A tab stop distance below 1 would divide by zero; such a tab is one blank.
  if (Geometry.TabSize < 1) Geometry.TabSize = 1;
  MaxLineLen = geometry.MaxLineLen;
  LineLimit = std::min(MaxLineLen, kTextLineSize - kMaxEscapedSize);
  Line1Pos = geometry.Line1Pos;
  LinePos = Line1Pos;
  OBI = 0;
  PageCnt = 0;
  LineCnt = 0;
  BreakPos = 0;
}

void ShowPage(int start) {
  if (PageCnt > 0) fputs_unlocked("showpage\n", pPrintOut);
  if (start == 0) return;
  ++PageCnt;
  std::fprintf(pPrintOut, "%%%%Page: %d\n%%%%BeginPageSetup\nip\n%%%%EndPageSetup\n", PageCnt);
  LinePos = Line1Pos;
}

void PutLine() {
  putc_unlocked('(', pPrintOut);
  Write(OB, static_cast<size_t>(OBI));
  Write(") l\n", 4);
  LinePos = TruncToInt32(LinePos - Geometry.Leading);
  if (Geometry.BottomMargin > LinePos) ShowPage(1);
  OBI = 0;
  ++LineCnt;
}

void ScanText(int fd) {
  for (;;) {
    ssize_t got = read(fd, IB, kTextBlockSize);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;  // a read error ends the document like its end
    ScanBlock(static_cast<int32_t>(got));
  }
}

int32_t EndTextPages() {
  if (LineCnt > 0 || OBI > 0) {
    if (OBI > 0) PutLine();
    ShowPage(0);
  }
  return PageCnt;
}

}  // namespace vprint
