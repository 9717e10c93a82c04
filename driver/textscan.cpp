#include "driver/textscan.hpp"

#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

#include "driver/jobwriter.hpp"
#include "driver/utf8text.hpp"

namespace vprint {

namespace {

// The longest escaped form of one byte ("\ooo"). The line length limit is
// kept this far below the buffer's end, so an escaped byte always fits.
constexpr int32_t kMaxEscapedSize = 4;

enum class ByteKind : uint8_t { Plain, Blank, Tab, LineFeed, FormFeed };

// How each byte is scanned and, for plain bytes, how it is written inside a
// PostScript string: "(", ")" and "\\" get a backslash, bytes below 0x20 and
// above 0x7E become "\\ooo", all others stay as they are. One 8-byte entry
// per byte, so the scanner needs a single load per byte.
struct alignas(8) ByteEntry {
  char escaped[kMaxEscapedSize];
  uint8_t size;
  ByteKind kind;
  // The scanner's fast path takes the byte while the line's characters
  // (Col) are below this: the line length limit for plain bytes, the most a
  // line holds for blanks, 0 (never) for the others. Set for each document
  // in ScanTable.
  int16_t room;
};

struct ByteTable {
  ByteEntry entry[256];
};

constexpr ByteTable MakeByteTable() {
  ByteTable table{};
  for (int c = 0; c < 256; ++c) {
    ByteEntry& e = table.entry[c];
    e.kind = ByteKind::Plain;
    if (c == '(' || c == ')' || c == '\\') {
      e.escaped[0] = '\\';
      e.escaped[1] = static_cast<char>(c);
      e.size = 2;
    } else if (c < 0x20 || c > 0x7E) {
      e.escaped[0] = '\\';
      e.escaped[1] = static_cast<char>('0' + (c >> 6));
      e.escaped[2] = static_cast<char>('0' + ((c >> 3) & 7));
      e.escaped[3] = static_cast<char>('0' + (c & 7));
      e.size = 4;
    } else {
      e.escaped[0] = static_cast<char>(c);
      e.size = 1;
    }
  }
  // Windows-1252 leaves these places empty: they print as "?".
  for (int c : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    table.entry[c].escaped[0] = '?';
    table.entry[c].size = 1;
  }
  table.entry[' '].kind = ByteKind::Blank;
  table.entry['\t'].kind = ByteKind::Tab;
  table.entry['\n'].kind = ByteKind::LineFeed;
  table.entry['\f'].kind = ByteKind::FormFeed;
  return table;
}

constexpr ByteTable kBytes = MakeByteTable();

// How the document's bytes are read. Until its first byte above 0x7F the
// text is ASCII and either reading holds; that byte decides, from the rest
// of the document, whether all of it is UTF-8.
enum class TextEncoding : uint8_t { Undecided, Latin1, Utf8 };

// The scan copies plain text in pieces of kRunSize bytes, from anywhere in
// a run that starts kRunSize bytes before the block's end at the latest:
// the buffers that hold blocks have that many bytes to spare after them, so
// every read stays inside them (what lies past the block is never used).
constexpr int32_t kRunSize = 16;

// Converter state, set up afresh for every document.
ByteEntry ScanTable[256];                           // kBytes with the room of this document's lines
unsigned char BlockBuf[kTextBlockSize + kRunSize];  // a block read or decoded here (pipes, UTF-8)
unsigned char* IB = BlockBuf;                       // the input block being scanned (Latin-1 bytes)
int32_t IBLen = 0;                                  // bytes in IB
int InputFd = -1;                                   // the document being read
TextEncoding Encoding = TextEncoding::Undecided;
unsigned char Carry[kUtf8MaxSequence];  // UTF-8: a character cut by the block's end
size_t CarrySize = 0;
// The line as it goes out: "(", the line buffer OB, then ") l" and LF are
// put after its OBI bytes, so a line is handed to the stream in one piece.
// A line holds at most kTextLineSize characters, each of up to
// kMaxEscapedSize bytes. The scan may store up to kRunSize bytes past OBI;
// the tail of LineOut holds them.
constexpr int32_t kLineBytes = kMaxEscapedSize * kTextLineSize;
unsigned char LineOut[1 + kLineBytes + 4 + kRunSize] = {'('};
unsigned char* const OB = LineOut + 1;  // the line being built, in escaped form
int32_t OBI = 0;                        // bytes in OB
int32_t Col = 0;                        // characters in OB, as printed; every length test counts these
int32_t MaxLineLen = 0;                 // line length limit in characters
int32_t LineLimit = 0;                  // MaxLineLen, capped so a line keeps room in OB
int32_t Line1Pos = 0;                   // baseline of a page's first line
int32_t LinePos = 0;                    // baseline of the current line
int32_t PageCnt = 0;                    // pages started
int32_t LineCnt = 0;                    // lines written in this document
int32_t BreakPos = 0;                   // index in IB of the last blank or tab; 0: none
TextPageGeometry Geometry{};

// Finished lines and page marks wait here and go to pPrintOut in large
// pieces, so the stream passes them to the system with few writes.
constexpr size_t kPageOutSize = 1 << 16;
char PageOut[kPageOutSize];
size_t PageOutUsed = 0;

// A form feed ends its page and starts the next one; when nothing follows
// it, that next page is taken back, so a form feed at the end of a text
// adds no blank page. FormFeedEnd is PageOut's end right after the page
// start the form feed wrote (FormFeedStart where that began), or kNoMark
// once anything followed or PageOut was handed on.
constexpr size_t kNoMark = ~size_t{0};
constexpr size_t kPageBreakRoom = 64;  // "showpage" and a page start fit in this
size_t FormFeedStart = kNoMark;
size_t FormFeedEnd = kNoMark;

void FlushPageOut() {
  fwrite_unlocked(PageOut, 1, PageOutUsed, JobWriter().pPrintOut);
  PageOutUsed = 0;
  FormFeedEnd = kNoMark;
}

// Appends text to PageOut; the largest piece is one line of OB and its frame.
void Emit(const void* text, size_t size) {
  if (kPageOutSize - PageOutUsed < size) FlushPageOut();
  std::memcpy(PageOut + PageOutUsed, text, size);
  PageOutUsed += size;
}

// A regular file is read in pieces of kAheadSize bytes and handed to the
// scan in exactly the blocks that reads of kTextBlockSize bytes would give
// (such a read of a regular file returns all the bytes asked for until the
// file ends), so the layout is the same and a document costs a few system
// calls instead of one per block. Other inputs (pipes, terminals) are read
// one block at a time, as each read returns.
constexpr size_t kAheadSize = 1 << 16;
unsigned char Ahead[kAheadSize + kRunSize];
size_t AheadAt = 0;        // the next byte of the document in Ahead
size_t AheadEnd = 0;       // bytes in Ahead
bool flReadAhead = false;  // the document is read in large pieces

ssize_t ReadInput(unsigned char* into, size_t size) {
  for (;;) {
    const ssize_t got = read(InputFd, into, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Makes up to want bytes wait at AheadAt and returns how many do: fewer
// only at the document's end. After a failed read the bytes that wait are
// the last large piece; the rest is read block by block, where the next
// failed read ends the document like its end.
size_t FillAhead(size_t want) {
  if (AheadEnd - AheadAt >= want || !flReadAhead) return std::min(want, AheadEnd - AheadAt);
  std::memmove(Ahead, Ahead + AheadAt, AheadEnd - AheadAt);
  AheadEnd -= AheadAt;
  AheadAt = 0;
  while (AheadEnd < want) {
    const ssize_t got = ReadInput(Ahead + AheadEnd, kAheadSize - AheadEnd);
    if (got <= 0) {
      flReadAhead = got == 0;
      break;
    }
    AheadEnd += static_cast<size_t>(got);
  }
  return std::min(want, AheadEnd);
}

// Puts the next block in IB: the head bytes of Carry (a UTF-8 character cut
// by the last block's end), then up to kTextBlockSize - head bytes of the
// document. Returns the block's size; 0 when no byte of the document came.
size_t ReadBlock(size_t head) {
  const size_t want = kTextBlockSize - head;
  size_t got = 0;
  unsigned char* bytes = BlockBuf + head;
  if (flReadAhead || AheadEnd > AheadAt) {
    got = FillAhead(want);
    bytes = Ahead + AheadAt;
    AheadAt += got;
  } else {
    const ssize_t read = ReadInput(BlockBuf + head, want);
    got = read > 0 ? static_cast<size_t>(read) : 0;
  }
  if (got == 0) return 0;
  if (head == 0) {
    IB = bytes;  // scanned (and UTF-8 decoded) where it was read
    return got;
  }
  // The cut character goes in front of the rest of it.
  if (bytes != BlockBuf + head) std::memmove(BlockBuf + head, bytes, got);
  std::memcpy(BlockBuf, Carry, head);
  IB = BlockBuf;
  return head + got;
}

void EmitPageStart(int32_t page) {
  static constexpr char kPage[] = "%%Page: ";
  static constexpr char kSetup[] = "\n%%BeginPageSetup\nip\n%%EndPageSetup\n";
  char number[16];
  auto end = std::to_chars(number, number + sizeof number, page).ptr;
  Emit(kPage, sizeof kPage - 1);
  Emit(number, static_cast<size_t>(end - number));
  Emit(kSetup, sizeof kSetup - 1);
}

void AppendEscaped(unsigned char c) {
  std::memcpy(OB + OBI, kBytes.entry[c].escaped, kMaxEscapedSize);
  OBI += kBytes.entry[c].size;
  ++Col;
}

// Blanks are appended without a length test; only a full buffer makes the
// line go out as it is, and the rest of the blanks continue on the next line.
void AppendBlanks(int32_t count) {
  while (count > 0) {
    if (Col == kTextLineSize) PutLine();
    int32_t room = std::min(count, kTextLineSize - Col);
    std::memset(OB + OBI, ' ', static_cast<size_t>(room));
    OBI += room;
    Col += room;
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
  // The line goes out up to the blank; PutLine starts the next one at
  // column 0, so the characters before the blank need no counting.
  OBI = static_cast<int32_t>(static_cast<const unsigned char*>(blank) - OB);
  int32_t written = OBI;
  PutLine();
  int32_t indent = Indentation(written);
  // LineLimit is MaxLineLen unless lines are longer than the buffer can
  // hold; there it keeps the kept indentation and the next byte inside OB.
  if (indent > 0 && indent < LineLimit / 2) {
    OBI = indent - 1;  // OB still starts with those blanks
    Col = OBI;
  }
  at = BreakPos + 1;
  BreakPos = 0;
  AppendEscaped(IB[at]);
  return at;
}

// Plain bytes from 0x80 take their room in the scan's inner loop.
void OpenHighBytes() {
  for (int c = 0x80; c < 256; ++c) ScanTable[c].room = static_cast<int16_t>(std::max(LineLimit, 0));
}

// The document's first byte above 0x7F, at IB[at]: everything before it
// was ASCII, so the document is UTF-8 when the rest of it is. From here the
// rest of this block and every later block are decoded into the font's
// bytes. Returns where the scan goes on: at, or the letter right before it,
// which an accent starting at at may change (its copy leaves the line).
int32_t DecideEncoding(int32_t at) {
  const auto rest = static_cast<size_t>(IBLen - at);
  Utf8Check check;
  const bool utf8 = check.Feed(IB + at, rest) && check.Feed(Ahead + AheadAt, AheadEnd - AheadAt) &&
                    RestIsUtf8(&check, InputFd);
  Encoding = utf8 ? TextEncoding::Utf8 : TextEncoding::Latin1;
  OpenHighBytes();
  if (Encoding != TextEncoding::Utf8) return at;
  int32_t from = at;
  // An ASCII letter stands on the line as itself, as the line's last byte.
  if (at > 0 && TakesCombiningAccent(IB[at - 1]) && OBI > 0 && OB[OBI - 1] == IB[at - 1]) {
    from = at - 1;
    --OBI;
    --Col;
  }
  IBLen = from +
          static_cast<int32_t>(Utf8ToLatin1(IB + from, static_cast<size_t>(IBLen - from), Carry, &CarrySize));
  return from;
}

// Every byte that the scan's inner loop does not take: a plain byte at a
// full line, a blank at a full buffer, tabs, line feeds and form feeds.
// Returns the index in IB where the scan goes on.
int32_t ScanSlowByte(ByteKind kind, int32_t at) {
  switch (kind) {
    case ByteKind::Plain:
      if (Encoding == TextEncoding::Undecided && IB[at] >= 0x80) {
        return DecideEncoding(at) - 1;  // scanned again, as the decision reads it
      }
      return BreakLine(at);
    case ByteKind::Blank:
      BreakPos = at;
      AppendBlanks(1);
      break;
    case ByteKind::Tab:
      BreakPos = at;
      AppendBlanks(Geometry.TabSize - Col % Geometry.TabSize);
      break;
    case ByteKind::LineFeed:
      PutLine();
      break;
    case ByteKind::FormFeed:
      PutLine();
      if (kPageOutSize - PageOutUsed < kPageBreakRoom) FlushPageOut();
      FormFeedStart = PageOutUsed;
      ShowPage(1);
      FormFeedEnd = PageOutUsed;
      break;
  }
  return at;
}

#if defined(__SSE2__)
// What the kRunSize bytes at text are, one bit per byte (bit k for byte k).
struct RunMasks {
  unsigned slow;     // tabs, line feeds and form feeds; before the encoding is decided, bytes from 0x80
  unsigned escaped;  // bytes written as an escape: all others below 0x20, above 0x7E, "(", ")", "\\"
  unsigned blanks;
};

unsigned ByteMask(__m128i matches) {
  return static_cast<unsigned>(_mm_movemask_epi8(matches));
}

RunMasks ClassifyRun(const unsigned char* text) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  auto equal = [&bytes](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
  // Compared as signed bytes, everything from 0x80 is below 0x20 as well.
  const unsigned low = ByteMask(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)));
  const unsigned high = ByteMask(bytes);
  // "(" and ")" differ in the lowest bit only.
  const __m128i parens =
      _mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(0xFE))), _mm_set1_epi8('('));
  unsigned slow = ByteMask(_mm_or_si128(_mm_or_si128(equal('\t'), equal('\n')), equal('\f')));
  if (Encoding == TextEncoding::Undecided) slow |= high;
  const unsigned escaped = low | ByteMask(_mm_or_si128(_mm_or_si128(equal(0x7F), equal('\\')), parens));
  return {slow, escaped & ~slow, ByteMask(equal(' '))};
}

#endif

// Lays out the run of bytes at IB[i] up to the first that needs the byte
// loop's slow path (kRunSize bytes at most) and up to the line length
// limit: every byte it takes would have taken the byte loop's fast path
// with the same result. Returns how many bytes it took and moves obi, col
// and breakPos on.
ptrdiff_t ScanRun(ptrdiff_t i, ptrdiff_t length, ptrdiff_t& obi, ptrdiff_t& col, ptrdiff_t& breakPos) {
#if defined(__SSE2__)
  if (i + kRunSize > length || col >= LineLimit) return 0;
  const unsigned char* text = IB + i;
  const RunMasks masks = ClassifyRun(text);
  const auto end = static_cast<ptrdiff_t>(__builtin_ctz(masks.slow | (1u << kRunSize)));
  unsigned escaped = masks.escaped & ((1u << end) - 1);
  ptrdiff_t from = 0;  // bytes of the run taken so far
  for (;;) {
    // The bytes up to the next escaped one stand for themselves; each is
    // taken while it starts below the limit. Pieces of kRunSize bytes are
    // copied whole: LineOut holds what lies past OBI.
    const ptrdiff_t next = escaped != 0 ? __builtin_ctz(escaped) : end;
    const ptrdiff_t room = LineLimit - col;
    if (room <= 0) break;
    std::memcpy(OB + obi, text + from, kRunSize);
    if (next - from > room) {
      obi += room;
      col += room;
      from += room;
      break;
    }
    obi += next - from;
    col += next - from;
    from = next;
    if (escaped == 0 || col >= LineLimit) break;
    const ByteEntry& entry = kBytes.entry[text[from]];
    std::memcpy(OB + obi, entry.escaped, kMaxEscapedSize);
    obi += entry.size;
    ++col;
    ++from;
    escaped &= escaped - 1;
  }
  const unsigned blanks = masks.blanks & ((1u << from) - 1);
  if (blanks != 0) breakPos = i + 31 - __builtin_clz(blanks);
  return from;
#else
  (void)i, (void)length, (void)obi, (void)col, (void)breakPos;
  return 0;
#endif
}

// Scans one block. Runs of bytes that stand for themselves are copied a
// piece at a time; any other byte, and a run that reaches the line length
// limit, goes through the byte loop, where plain bytes below the limit and
// blanks below the buffer's end take a single test (their room) and no
// branch between the two. The line length and break position live in locals
// there and go back to OBI and BreakPos around every other byte.
void ScanBlock() {
  // Pointer-sized locals spare the loop a sign extension per byte.
  ptrdiff_t length = IBLen;  // deciding the encoding may shorten the block
  ptrdiff_t obi = OBI;
  ptrdiff_t col = Col;
  ptrdiff_t breakPos = 0;  // a new block forgets the break position
  for (ptrdiff_t i = 0; i < length;) {
    const ptrdiff_t run = ScanRun(i, length, obi, col, breakPos);
    i += run;
    if (run == kRunSize || i >= length) continue;
    const ByteEntry& entry = ScanTable[IB[i]];
    if (col < entry.room) [[likely]] {
      // A blank copies its padding into the bytes after OB's end at most,
      // which LineOut holds for the line's closing text.
      std::memcpy(OB + obi, entry.escaped, kMaxEscapedSize);
      obi += entry.size;
      ++col;
      breakPos = entry.kind == ByteKind::Blank ? i : breakPos;
      ++i;
      continue;
    }
    OBI = static_cast<int32_t>(obi);
    Col = static_cast<int32_t>(col);
    BreakPos = static_cast<int32_t>(breakPos);
    i = ScanSlowByte(entry.kind, static_cast<int32_t>(i)) + 1;
    length = IBLen;
    obi = OBI;
    col = Col;
    breakPos = BreakPos;
  }
  OBI = static_cast<int32_t>(obi);
  Col = static_cast<int32_t>(col);
}

}  // namespace

int32_t TruncToInt32(double value) {
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  // Inside the range the conversion itself truncates towards zero.
  if (value > kMin - 1.0 && value < kMax + 1.0) return static_cast<int32_t>(value);
  if (std::isnan(value)) return 0;
  return value < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
}

void BeginTextPages(const TextPageGeometry& geometry) {
  Geometry = geometry;
  // A tab stop distance below 1 would divide by zero; such a tab is one blank.
  if (Geometry.TabSize < 1) Geometry.TabSize = 1;
  MaxLineLen = geometry.MaxLineLen;
  LineLimit = std::min(MaxLineLen, kTextLineSize - kMaxEscapedSize);
  for (int c = 0; c < 256; ++c) {
    ScanTable[c] = kBytes.entry[c];
    ByteKind kind = kBytes.entry[c].kind;
    int32_t room = kind == ByteKind::Plain   ? std::max(LineLimit, 0)
                   : kind == ByteKind::Blank ? kTextLineSize
                                             : 0;
    ScanTable[c].room = static_cast<int16_t>(room);
  }
  // The first byte above 0x7F takes the slow path once, to decide how the
  // document is read.
  for (int c = 0x80; c < 256; ++c) ScanTable[c].room = 0;
  Encoding = TextEncoding::Undecided;
  CarrySize = 0;
  IBLen = 0;
  Line1Pos = geometry.Line1Pos;
  LinePos = Line1Pos;
  OBI = 0;
  Col = 0;
  PageCnt = 0;
  LineCnt = 0;
  BreakPos = 0;
  PageOutUsed = 0;
  FormFeedEnd = kNoMark;
}

void ShowPage(int start) {
  if (PageCnt > 0) Emit("showpage\n", 9);
  if (start == 0) return;
  ++PageCnt;
  EmitPageStart(PageCnt);
  LinePos = Line1Pos;
}

void PutLine() {
  std::memcpy(OB + OBI, ") l\n", 4);
  Emit(LineOut, static_cast<size_t>(OBI) + 5);
  LinePos = TruncToInt32(LinePos - Geometry.Leading);
  if (Geometry.BottomMargin > LinePos) ShowPage(1);
  OBI = 0;
  Col = 0;
  ++LineCnt;
}

void ScanText(int fd) {
  InputFd = fd;
  struct stat info {};
  flReadAhead = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  AheadAt = 0;
  AheadEnd = 0;
  for (;;) {
    const size_t size = ReadBlock(CarrySize);
    if (size == 0) break;  // a read error ends the document like its end
    IBLen = static_cast<int32_t>(size);
    if (Encoding == TextEncoding::Utf8) {
      IBLen = static_cast<int32_t>(Utf8ToLatin1(IB, size, Carry, &CarrySize));
    }
    ScanBlock();
  }
  if (CarrySize >
      0) {  // a last letter, or a character cut by the end (the document changed since it was checked)
    IB = BlockBuf;
    std::memcpy(IB, Carry, CarrySize);
    IBLen = static_cast<int32_t>(FinishUtf8Carry(IB, CarrySize));
    CarrySize = 0;
    ScanBlock();
  }
  InputFd = -1;
  flReadAhead = false;
}

int32_t EndTextPages() {
  if (FormFeedEnd == PageOutUsed && OBI == 0) {  // the text ended with a form feed
    PageOutUsed = FormFeedStart;
    --PageCnt;
  }
  if (LineCnt > 0 || OBI > 0) {
    if (OBI > 0) PutLine();
    ShowPage(0);
  }
  FlushPageOut();
  return PageCnt;
}

}  // namespace vprint
