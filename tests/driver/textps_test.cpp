// The text-to-PostScript converter and the document dispatcher: exact output
// for the layout rules (line length, escapes, tabs, wrapping, pages), and
// every converted document interpreted by Ghostscript, whose page count must
// match the trailer's.
#include "driver/textps.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/pool.hpp"
#include "common/uniquefd.hpp"
#include "driver/docsource.hpp"
#include "driver/jobwriter.hpp"
#include "driver/runstate.hpp"
#include "ppd/ppd.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

std::string Repeat(char c, size_t count) {
  return std::string(count, c);
}
std::string Repeat(const std::string& text, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += text;
  return out;
}

std::string PageStart(int page) {
  return "%%Page: " + std::to_string(page) + "\n%%BeginPageSetup\nip\n%%EndPageSetup\n";
}
std::string Line(const std::string& escaped) {
  return "(" + escaped + ") l\n";
}
const std::string kShowPage = "showpage\n";

// The text between the setup section and the trailer.
std::string Body(const std::string& document) {
  const std::string setupEnd = "%%EndSetup\n\n";
  size_t start = document.find(setupEnd);
  size_t end = document.rfind("%%Trailer\n");
  if (start == std::string::npos || end == std::string::npos) return "<no body>";
  start += setupEnd.size();
  return document.substr(start, end - start);
}

int TrailerPages(const std::string& document) {
  size_t at = document.rfind("%%Pages: ");
  return at == std::string::npos ? -1 : std::atoi(document.c_str() + at + 9);
}

bool HaveGhostscript() {
  static const bool have = [] {
    bool found = test::Run({"sh", "-c", "command -v gs"}).status == 0;
    if (!found) std::printf("gs not found: Ghostscript checks of the converted text are skipped\n");
    return found;
  }();
  return have;
}

// Ghostscript must interpret the document without error, and the bbox
// device reports one bounding box per page it printed.
void ExpectGhostscriptPages(const std::string& path, int pages) {
  if (!HaveGhostscript()) return;
  test::RunResult gs = test::Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", path});
  EXPECT_EQ(gs.status, 0) << gs.out << gs.err;
  int printed = 0;
  for (size_t at = gs.err.find("%%BoundingBox:"); at != std::string::npos;
       at = gs.err.find("%%BoundingBox:", at + 1)) {
    ++printed;
  }
  EXPECT_EQ(printed, pages) << "pages printed by Ghostscript";
}

class TextToPostScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    JobWriter().features = nullptr;
    JobWriter().FeatureCnt = 0;
    InitJobParams(&JobWriter().job_params);
    SetupAscIIParams();
  }
  void TearDown() override { JobWriter().pPrintOut = nullptr; }

  // Converts text with the given layout, checks the result with
  // Ghostscript, and returns the document.
  std::string Convert(const std::string& text, const TextLayout& layout) {
    std::string input = dir_ / "input.txt";
    std::string output = dir_ / "output.ps";
    test::WriteFile(input, text);
    JobWriter().pPrintOut = std::fopen(output.c_str(), "w");
    const UniqueFd fd(open(input.c_str(), O_RDONLY | O_CLOEXEC));
    ascii_print(fd.get(), "report.txt", layout);
    std::fclose(JobWriter().pPrintOut);
    std::string document = test::ReadFile(output);
    ExpectGhostscriptPages(output, printedPages_ >= 0 ? printedPages_ : TrailerPages(document));
    return document;
  }
  std::string Convert(const std::string& text) { return Convert(text, JobWriter().TextJobParams); }

  TextLayout Landscape(int rotation) const {
    TextLayout layout = JobWriter().TextJobParams;
    layout.Orientation = 1;
    layout.Rotation = rotation;
    return layout;
  }

  test::TempDir dir_;
  int printedPages_ = -1;  // pages Ghostscript prints; -1: as many as the trailer gives
};

TEST_F(TextToPostScriptTest, WritesTheWholeDocumentForLetterPortrait) {
  JobWriter().job_params.NumCopies = 3;
  EXPECT_EQ(
      Convert("hello\n"),
      "%!PS-Adobe-3.0\n"
      "%%Title: report.txt\n"
      "%%Creator: TPSC\n"
      "%%Pages: (atend)\n"
      "%%BoundingBox: 0 0 612 792\n"
      "%%BeginProlog\n"
      "/ip { 18.000000 763.000000 moveto } bind def\n"
      "/l { show 18.000000 currentpoint exch pop 11.000000 sub moveto } bind def\n"
      "/reencodeISO { findfont dup length dict begin { 1 index /FID ne { def } { pop pop } ifelse } "
      "forall /Encoding ISOLatin1Encoding 256 array copy dup 128 [ /Euro /.notdef /quotesinglbase /florin "
      "/quotedblbase /ellipsis /dagger /daggerdbl /circumflex /perthousand /Scaron /guilsinglleft /OE "
      "/.notdef /Zcaron /.notdef /.notdef /quoteleft /quoteright /quotedblleft /quotedblright /bullet "
      "/endash /emdash /tilde /trademark /scaron /guilsinglright /oe /.notdef /zcaron /Ydieresis ] "
      "putinterval def currentdict end definefont pop } bind def\n"
      "%%EndProlog\n"
      "\n"
      "%%BeginSetup\n"
      "%%IncludeResource: font Courier\n"
      "/Courier-ISOLatin1 /Courier reencodeISO\n"
      "/Courier-ISOLatin1 findfont 10.000000 scalefont setfont\n"
      "%%BeginFeature: Copies \n"
      "<< /NumCopies 3 >> setpagedevice\n"
      "%%EndFeature\n"
      "\n"
      "%%EndSetup\n"
      "\n"
      "%%Page: 1\n"
      "%%BeginPageSetup\n"
      "ip\n"
      "%%EndPageSetup\n"
      "(hello) l\n"
      "showpage\n"
      "%%Trailer\n"
      "%%Pages: 1\n"
      "%%EOF\n");
}

TEST_F(TextToPostScriptTest, LandscapeTurnsTheFrameAndKeepsTheUprightBox) {
  std::string turned = Convert("x\n", Landscape(90));
  EXPECT_NE(turned.find("\n/ip { 612.000000 0 translate 90 rotate 18.000000 583.000000 moveto } bind def\n"),
            std::string::npos);
  EXPECT_NE(turned.find("\n%%BoundingBox: 0 0 612 792\n"), std::string::npos);
  std::string other = Convert("x\n", Landscape(270));
  EXPECT_NE(other.find("\n/ip { 0 792.000000 translate -90 rotate 18.000000 583.000000 moveto } bind def\n"),
            std::string::npos);
}

TEST_F(TextToPostScriptTest, LineLengthAndLinesPerPageFollowTheOrientation) {
  struct Case {
    bool landscape;
    size_t lineLength;
    int linesPerPage;
  };
  for (Case c : {Case{false, 92, 68}, Case{true, 121, 52}}) {
    TextLayout layout = c.landscape ? Landscape(90) : JobWriter().TextJobParams;
    EXPECT_EQ(Body(Convert(Repeat('x', c.lineLength + 1) + "\n", layout)),
              PageStart(1) + Line(Repeat('x', c.lineLength)) + Line("x") + kShowPage)
        << "landscape " << c.landscape;
    std::string full = Repeat("a\n", static_cast<size_t>(c.linesPerPage));
    std::string document = Convert(full, layout);
    EXPECT_EQ(Body(document), PageStart(1) + Repeat(Line("a"), static_cast<size_t>(c.linesPerPage)) +
                                  kShowPage + PageStart(2) + kShowPage);
    EXPECT_EQ(TrailerPages(document), 2);
    EXPECT_EQ(TrailerPages(Convert(Repeat("a\n", static_cast<size_t>(c.linesPerPage - 1)), layout)), 1);
  }
}

struct BodyCase {
  const char* what;
  std::string text;
  std::string body;
};

TEST_F(TextToPostScriptTest, ScansEscapesTabsAndLineEnds) {
  const std::vector<BodyCase> cases = {
      {"100 characters", Repeat('x', 100) + "\n", Line(Repeat('x', 92)) + Line(Repeat('x', 8))},
      {"string escapes", "foo(bar)\\baz\n", Line("foo\\(bar\\)\\\\baz")},
      {"an escape is one character of the length", Repeat('(', 100),
       Line(Repeat("\\(", 92)) + Line(Repeat("\\(", 8))},
      {"escapes at the limit", Repeat('a', 90) + "(((\n",
       Line(Repeat('a', 90) + Repeat("\\(", 2)) + Line("\\(")},
      {"octal escapes", std::string("\x01\x7f\xe9\0~", 5) + "\n", Line("\\001\\177\\351\\000~")},
      {"an octal escape is one character", Repeat('\xe9', 100),
       Line(Repeat("\\351", 92)) + Line(Repeat("\\351", 8))},
      {"tab at the start", "\tx\n", Line("        x")},
      {"tab after five characters", "abcde\tx\n", Line("abcde   x")},
      {"tab after escaped characters", "\xe9(\tx\n", Line("\\351\\(      x")},
      {"tab on a stop", "abcdefgh\tx\n", Line("abcdefgh        x")},
      {"last line without line feed", "a\nb", Line("a") + Line("b")},
      {"CR LF line ends", "a\r\nb\r\n", Line("a\\015") + Line("b\\015")},
      {"empty lines", "\n\n", Line("") + Line("")},
      {"form feed", "a\fb\n", Line("a") + kShowPage + PageStart(2) + Line("b")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Body(Convert(c.text)), PageStart(1) + c.body + kShowPage) << c.what;
  }
}

// A document is read as UTF-8 only when all of it is well-formed UTF-8;
// its characters become Latin-1 bytes ("?" beyond Latin-1). Anything else
// is read byte for byte as Latin-1.
TEST_F(TextToPostScriptTest, ReadsUtf8IntoLatin1AndEverythingElseAsLatin1) {
  const std::vector<BodyCase> cases = {
      {"UTF-8 letters", "caf\xc3\xa9 \xc3\x9c\n", Line("caf\\351 \\334")},
      {"Windows-1252 characters at their place, others \"?\"",
       "\xe2\x82\xac"
       "5 \xf0\x9f\x98\x80 \xe2\x80\x9cq\xe2\x80\x9d \xe2\x80\x94 \xe2\x80\xa6 \xe2\x80\xa2 \xc5\x93 "
       "\xe2\x9c\x93\n",
       Line("\\2005 ? \\223q\\224 \\227 \\205 \\225 \\234 ?")},
      {"C1 control codes are no text", "a\xc2\x85\xc2\x9f\n", Line("a??")},
      {"a letter and a combining accent compose",
       "e\xcc\x81t\xc3\xa9 N\xcc\x83 s\xcc\x8c x\xcc\x81 \xcc\x81\n", Line("\\351t\\351 \\321 \\232 x? ?")},
      {"byte order mark dropped",
       "\xef\xbb\xbf"
       "a\n",
       Line("a")},
      {"Latin-1 bytes", "caf\xe9 \xdc\n", Line("caf\\351 \\334")},
      {"Windows-1252 bytes, its empty places \"?\"", "\x93q\x94 \x96 \x81\x8d\x8f\x90\x9d\n",
       Line("\\223q\\224 \\226 ?????")},
      {"cut sequence at the end is Latin-1", "a\xc3", Line("a\\303")},
      {"overlong form is Latin-1", "\xc0\xaf\n", Line("\\300\\257")},
      {"surrogate is Latin-1", "\xed\xa0\x80\n", Line("\\355\\240\\200")},
      {"a decoded letter is one character", Repeat("\xc3\xa9", 100),
       Line(Repeat("\\351", 92)) + Line(Repeat("\\351", 8))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Body(Convert(c.text)), PageStart(1) + c.body + kShowPage) << c.what;
  }
  // One byte that is not UTF-8, blocks after the first letter, makes the
  // whole document Latin-1.
  const std::string late = Body(Convert("\xc3\xa9\n" + Repeat("x\n", 1500) + "\xe9\n"));
  EXPECT_EQ(late.substr(0, PageStart(1).size() + 13), PageStart(1) + Line("\\303\\251"));
  EXPECT_NE(late.find(Line("\\351")), std::string::npos);
}

TEST_F(TextToPostScriptTest, AnAccentStartingABlockComposesWithTheLetterEndingTheOneBefore) {
  std::string lines = "\xc3\xa9\n" + Repeat(Repeat('x', 90) + "\n", 21);
  // The 2,000th byte is "e", the next block starts with U+0301; then the
  // text ends with a letter that waited for an accent in vain.
  const std::string text = lines + Repeat('a', 85) + "e\xcc\x81z\n" + "s\xcc\x8c\xc3\xa9o";
  ASSERT_EQ(text.find("e\xcc\x81"), 1999u);
  EXPECT_EQ(Body(Convert(text)), PageStart(1) + Line("\\351") + Repeat(Line(Repeat('x', 90)), 21) +
                                     Line(Repeat('a', 85) + "\\351z") + Line("\\232\\351o") + kShowPage);
}

TEST_F(TextToPostScriptTest, AUtf8CharacterCutByTheBlockEndIsDecodedWhole) {
  // The first block ends after the lead byte of the last "é", the whole
  // document is UTF-8.
  std::string text = Repeat(Repeat('x', 90) + "\n", 21) + Repeat('a', 88) + "\xc3\xa9\xc3\xa9\n";
  ASSERT_EQ(text.find("\xc3\xa9\xc3\xa9"), 1999u);
  EXPECT_EQ(Body(Convert(text)), PageStart(1) + Repeat(Line(Repeat('x', 90)), 21) +
                                     Line(Repeat('a', 88) + "\\351\\351") + kShowPage);
}

TEST_F(TextToPostScriptTest, WrapsAtTheLastBlankAndKeepsSmallIndentation) {
  const std::string bs = Repeat('b', 10);
  const std::vector<BodyCase> cases = {
      {"wrap at the blank", Repeat('a', 90) + " " + bs + "\n", Line(Repeat('a', 90)) + Line(bs)},
      {"four blanks kept", "    " + Repeat('a', 86) + " " + bs + "\n",
       Line("    " + Repeat('a', 86)) + Line("    " + bs)},
      {"fifty blanks dropped", Repeat(' ', 50) + Repeat('a', 40) + " " + bs + "\n",
       Line(Repeat(' ', 50) + Repeat('a', 40)) + Line(bs)},
      {"broken word read again, then cut", "aaa " + Repeat('c', 95) + "\n",
       Line("aaa") + Line(Repeat('c', 92)) + Line("ccc")},
      {"a blank at position 0 does not count", " " + Repeat('x', 100) + "\n",
       Line(" " + Repeat('x', 91)) + Line(Repeat('x', 9))},
      {"escapes count once when wrapping", Repeat('a', 86) + " (b)\n", Line(Repeat('a', 86) + " \\(b\\)")},
      {"escaped word wraps", Repeat('a', 89) + " (b)\n", Line(Repeat('a', 89)) + Line("\\(b\\)")},
      {"indentation kept after escapes", "    \xe9" + Repeat('a', 86) + " " + bs + "\n",
       Line("    \\351" + Repeat('a', 86)) + Line("    " + bs)},
      {"blanks past the limit are kept", Repeat('a', 91) + Repeat(' ', 9) + "b\n",
       Line(Repeat('a', 91) + Repeat(' ', 8)) + Line("b")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Body(Convert(c.text)), PageStart(1) + c.body + kShowPage) << c.what;
  }
}

TEST_F(TextToPostScriptTest, ABlankInTheLastBlockIsForgottenSoTheLineIsCut) {
  // 21 lines of 91 bytes leave 89 bytes of the first 2,000-byte block: the
  // blank is in the first block, the line fills up in the second.
  std::string lines = Repeat(Repeat('x', 90) + "\n", 21);
  EXPECT_EQ(Body(Convert(lines + Repeat('a', 80) + " " + Repeat('b', 20) + "\n")),
            PageStart(1) + Repeat(Line(Repeat('x', 90)), 21) + Line(Repeat('a', 80) + " " + Repeat('b', 11)) +
                Line(Repeat('b', 9)) + kShowPage);
}

// Text of the given size made of lines of "x" (up to 90 and a line feed).
std::string Filler(size_t size) {
  std::string text;
  while (text.size() + 91 <= size) text += Repeat('x', 90) + "\n";
  if (text.size() < size) text += Repeat('x', size - text.size() - 1) + "\n";
  return text;
}

bool Contains(const std::string& document, const std::string& piece) {
  return document.find(piece) != std::string::npos;
}

// A file is read in large pieces, yet its blocks are the ones of 2,000-byte
// reads: far into the file a blank in the previous block is still
// forgotten, and a UTF-8 character cut by a block's end is still whole.
TEST_F(TextToPostScriptTest, BlocksFarIntoTheFileAreThoseOfSmallReads) {
  const size_t blockEnd = 33 * 2000;  // beyond the first large piece
  const std::string line = Repeat('a', 80) + " " + Repeat('b', 20) + "\n";
  std::string cut = Convert(Filler(blockEnd - 89) + line);
  EXPECT_TRUE(Contains(cut, Line(Repeat('a', 80) + " " + Repeat('b', 11)) + Line(Repeat('b', 9))));
  std::string wrapped = Convert(Filler(blockEnd + 10) + line);
  EXPECT_TRUE(Contains(wrapped, Line(Repeat('a', 80)) + Line(Repeat('b', 20))));

  std::string letters = Convert(Filler(blockEnd - 1) + "\xc3\xa9\xc3\xa9\n" + Filler(70000) + "\xc3\xa9\n");
  EXPECT_TRUE(Contains(letters, Line("\\351\\351")));
  EXPECT_TRUE(Contains(letters, "\n" + Line("\\351")));
  EXPECT_FALSE(Contains(letters, "?"));
}

// Standard input that is not a file (a pipe) is read block by block as
// each read returns; with the whole text waiting in the pipe the document
// is the one a file gives. The first block ends in plain text just after an
// escape, the second forgets a blank.
TEST_F(TextToPostScriptTest, APipeGivesTheDocumentOfAFile) {
  const std::string first = Filler(1911) + Repeat('a', 74) + "(" + Repeat('b', 20) + "\n";
  const std::string text = first + Filler(4000 - 89 - first.size()) + Repeat('a', 80) + " " +
                           Repeat('b', 20) + "\n(x)\t\xe9\n" + Filler(4000);
  const std::string fromFile = Convert(text);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(ends[1]);
  std::string output = dir_ / "pipe.ps";
  JobWriter().pPrintOut = std::fopen(output.c_str(), "w");
  ascii_print(ends[0], "report.txt", JobWriter().TextJobParams);
  std::fclose(JobWriter().pPrintOut);
  close(ends[0]);
  EXPECT_EQ(test::ReadFile(output), fromFile);
}

TEST_F(TextToPostScriptTest, PageBreaksAndEmptyText) {
  // An empty text has one page section without "showpage": the trailer
  // counts 1 page although nothing is printed.
  printedPages_ = 0;
  std::string empty = Convert("");
  EXPECT_EQ(Body(empty), PageStart(1));
  EXPECT_EQ(TrailerPages(empty), 1);
  printedPages_ = -1;
  // A form feed right after a full page leaves a page with one empty line;
  // at the very end of the text it starts no further page.
  std::string document = Convert(Repeat("a\n", 68) + "\f");
  EXPECT_EQ(Body(document),
            PageStart(1) + Repeat(Line("a"), 68) + kShowPage + PageStart(2) + Line("") + kShowPage);
  EXPECT_EQ(TrailerPages(document), 2);
  const std::vector<BodyCase> formFeeds = {
      {"at the end", "a\n\f", Line("a") + Line("")},
      {"at the end without a line feed", "a\f", Line("a")},
      {"two at the end", "a\f\f", Line("a") + kShowPage + PageStart(2) + Line("")},
      {"followed by a line", "a\f\n", Line("a") + kShowPage + PageStart(2) + Line("")},
      {"followed by a letter", "a\fb", Line("a") + kShowPage + PageStart(2) + Line("b")},
  };
  for (const auto& c : formFeeds) {
    const std::string converted = Convert(c.text);
    EXPECT_EQ(Body(converted), PageStart(1) + c.body + kShowPage) << c.what;
  }
}

TEST_F(TextToPostScriptTest, LongRunsOfBlanksNeverOverflowTheLineBuffer) {
  EXPECT_EQ(Body(Convert(Repeat(' ', 2100) + "x\n")),
            PageStart(1) + Line(Repeat(' ', 2000)) + Line(Repeat(' ', 99)) + Line("x") + kShowPage);
  EXPECT_EQ(Body(Convert(Repeat('\t', 300) + "\n")),
            PageStart(1) + Line(Repeat(' ', 2000)) + Line(Repeat(' ', 400)) + kShowPage);
}

TEST_F(TextToPostScriptTest, OddLayoutsStayInsideTheBuffers) {
  TextLayout wide = JobWriter().TextJobParams;
  wide.Width = 20000;  // a line limit beyond the 2,000 characters a line holds
  std::string body = Body(Convert(Repeat('\xff', 2100) + "\n", wide));
  EXPECT_EQ(body, PageStart(1) + Line(Repeat("\\377", 1996)) + Line(Repeat("\\377", 104)) + kShowPage);

  TextLayout noTabs = JobWriter().TextJobParams;
  noTabs.TabSize = 0;
  EXPECT_EQ(Body(Convert("a\tb\n", noTabs)), PageStart(1) + Line("a b") + kShowPage);

  TextLayout narrow = JobWriter().TextJobParams;
  narrow.Width = 40;  // no room at all: one character per line
  EXPECT_EQ(Body(Convert("ab c\n", narrow)),
            PageStart(1) + Line("") + Line("a") + Line("b") + Line("c") + kShowPage);
}

TEST(TruncToInt32Test, TruncatesTowardsZeroAndSaturates) {
  const std::pair<double, int32_t> cases[] = {
      {763.9, 763},
      {-0.5, 0},
      {-1.7, -1},
      {2147483647.9, 2147483647},
      {-2147483648.9, -2147483647 - 1},
      {1e300, 2147483647},
      {-1e300, -2147483647 - 1},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (auto [value, expected] : cases) EXPECT_EQ(TruncToInt32(value), expected) << value;
}

TEST_F(TextToPostScriptTest, PageSizeComesFromTheSelectedPageSizeCode) {
  ASSERT_EQ(LoadPpdFile(test::FixturePath("textps/pagesize.ppd").c_str()), kPpdLoaded);
  PpdItem* pageSize = FindPpdItem("PageSize");
  ASSERT_NE(pageSize, nullptr);
  Feature table[2] = {{"PageSize", pageSize, FeatureEntryKind::Choice, nullptr, 0, 1, 0},
                      {nullptr, nullptr, FeatureEntryKind::End, nullptr, 0, 0, 0}};
  pageSize->pFeature = &table[0];
  JobWriter().features = table;
  JobWriter().FeatureCnt = 1;
  SetupAscIIParams();
  std::string document = Convert(Repeat('y', 91) + "\n");
  EXPECT_NE(document.find("\n%%BoundingBox: 0 0 595 842\n"), std::string::npos);
  EXPECT_NE(document.find("\n/ip { 18.000000 813.000000 moveto } bind def\n"), std::string::npos);
  EXPECT_NE(
      document.find("%%BeginFeature: *PageSize A4\n<< /PageSize [595 842] >> setpagedevice\n%%EndFeature\n"),
      std::string::npos);
  EXPECT_EQ(Body(document), PageStart(1) + Line(Repeat('y', 90)) + Line("y") + kShowPage);

  table[0].Selection = 2;  // a code without "[" leaves the Letter page
  SetupAscIIParams();
  EXPECT_EQ(JobWriter().TextJobParams.Width, 612);
  EXPECT_EQ(JobWriter().TextJobParams.Height, 792);
  pageSize->pFeature = nullptr;
  JobWriter().features = nullptr;
  ReleasePpdStore();
}

TEST_F(TextToPostScriptTest, PrintJobDispatchesByDocumentType) {
  std::string postscript = dir_ / "doc.ps";
  test::WriteFile(postscript, "\x04%!PS\nshowpage\n");
  std::string output = dir_ / "job.ps";
  JobWriter().pPrintOut = std::fopen(output.c_str(), "w");
  vprint::Document document;
  document.fd.Reset(open(postscript.c_str(), O_RDONLY | O_CLOEXEC));
  JobWriter().job_params.Type = DocumentType::Postscript;
  PrintJob(document);
  JobWriter().job_params.Type = DocumentType::PclOther;
  PrintJob(document);
  std::fclose(JobWriter().pPrintOut);
  std::string job = test::ReadFile(output);
  EXPECT_EQ(job.rfind("%!PS-Adobe-3.0\n%%VNTbegin\n", 0), 0u);
  // The document follows the setup section without its 0x04; PCL/Other adds nothing.
  EXPECT_TRUE(job.ends_with("%%EndFeature\n\n%%EndSetup\n\n%!PS\nshowpage\n")) << job;
  ExpectGhostscriptPages(output, 1);

  // Text, read from its start wherever its descriptor stands.
  std::string text = dir_ / "doc.txt";
  test::WriteFile(text, "from stdin\n");
  document.fd.Reset(open(text.c_str(), O_RDONLY | O_CLOEXEC));
  lseek(document.fd.get(), 5, SEEK_SET);
  JobWriter().pPrintOut = std::fopen(output.c_str(), "w");
  JobWriter().job_params.Type = DocumentType::Text;
  JobWriter().job_params.pName = "/home/ann/doc.txt";
  PrintJob(document);
  std::fclose(JobWriter().pPrintOut);
  job = test::ReadFile(output);
  EXPECT_NE(job.find("%%Title: /home/ann/doc.txt\n"), std::string::npos);
  EXPECT_EQ(Body(job), PageStart(1) + Line("from stdin") + kShowPage);
}

TEST_F(TextToPostScriptTest, OutputThatCannotBeWrittenEndsTheProcessWithStatusZero) {
  std::string input = dir_ / "input.txt";
  test::WriteFile(input, Repeat("some text\n", 1000));
  const UniqueFd fd(open(input.c_str(), O_RDONLY | O_CLOEXEC));
  JobWriter().pPrintOut = std::fopen("/dev/full", "w");
  FrontEnd().pPrintFile.reset(SaveStr("%s", "/dev/full"));
  EXPECT_EXIT(ascii_print(fd.get(), "t", JobWriter().TextJobParams), testing::ExitedWithCode(0),
              "ERROR: Can't write to /dev/full: No space left on device");
  FrontEnd().pPrintFile.reset();
  std::fclose(JobWriter().pPrintOut);
}

}  // namespace
}  // namespace vprint
