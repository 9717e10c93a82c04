// The UTF-8 decoder: what each well-formed and ill-formed sequence prints
// as, and what waits for the next piece.
#include "driver/utf8text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vprint {
namespace {

// One decoding of a single piece: bytes holds the output up to the size Utf8ToLatin1 returns, and
// carry holds the input it kept back for the next piece.
struct Decoded {
  std::string bytes;
  std::string carry;
};

// Decodes a copy in place, since Utf8ToLatin1 writes its output over the buffer it reads. Carry
// starts empty, so each text is decoded as a lone first piece.
Decoded Decode(const std::string& text) {
  std::string buffer = text;
  unsigned char carry[kUtf8MaxSequence];
  size_t carrySize = 0;
  // The returned size counts output bytes, which can be fewer than the input: "\xc3\xa9" gives the
  // single byte 0xe9.
  const size_t size =
      Utf8ToLatin1(reinterpret_cast<unsigned char*>(buffer.data()), buffer.size(), carry, &carrySize);
  return {buffer.substr(0, size), std::string(reinterpret_cast<char*>(carry), carrySize)};
}

TEST(Utf8ToLatin1Test, IllFormedBytesPrintAsOneQuestionMarkEach) {
  const struct {
    const char* what;
    std::string text;
    std::string printed;
  } cases[] = {
      {"Latin-1 letters", "\xc3\xa9\xc2\xa0\xc3\xbf.", "\xe9\xa0\xff."},
      {"overlong slash in two bytes", "\xc0\xaf.", "??."},
      {"overlong letter in two bytes", "\xc1\x81.", "??."},
      {"overlong in three bytes", "\xe0\x80\xaf.", "???."},
      {"overlong in four bytes", "\xf0\x80\x80\xaf.", "????."},
      {"surrogate", "\xed\xa0\x80.", "???."},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80.", "????."},
      {"no lead byte at all", "\xf8\x88\x80\x80\x80.", "?????."},
      {"stray continuation bytes", "\x80\xbf.", "??."},
      {"a lead without its continuation", "\xc3.", "?."},
      {"a three-byte lead cut short", "\xe2\x82.", "??."},
      {"C1 control codes", "\xc2\x80\xc2\x9f.", "??."},
      {"Windows-1252 characters", "\xe2\x80\x9c\xe2\x82\xac\xc5\x93\xe2\x84\xa2.", "\x93\x80\x9c\x99."},
      {"beyond the font", "\xe4\xb8\xad\xf0\x9f\x98\x80.", "??."},
      {"byte order mark dropped", "\xef\xbb\xbf.", "."},
      {"accent composes", "e\xcc\x81.", "\xe9."},
      {"accent without a letter", ".\xcc\x81", ".?"},
  };
  for (const auto& c : cases) {
    const Decoded decoded = Decode(c.text);
    EXPECT_EQ(decoded.bytes, c.printed) << c.what;
    // None of these texts leaves anything waiting, so all of their output is already in bytes.
    EXPECT_EQ(decoded.carry, "") << c.what;
  }
}

// A trailing letter that an accent could still compose with is kept back together with the cut
// sequence after it. "b" and "." are not kept.
TEST(Utf8ToLatin1Test, ACutSequenceAndALetterBeforeItWaitForTheNextPiece) {
  EXPECT_EQ(Decode("ae\xe2\x82").bytes, "a");
  EXPECT_EQ(Decode("ae\xe2\x82").carry, "e\xe2\x82");
  EXPECT_EQ(Decode("ab\xe2\x82").carry, "\xe2\x82") << "a letter no accent composes with goes out";
  EXPECT_EQ(Decode("xe").carry, "e");
  EXPECT_EQ(Decode("x.").carry, "");
  std::string carry = "e\xcc";
  // FinishUtf8Carry ends the text: the kept "e" is written as it is, the lone lead byte 0xcc
  // becomes "?", and 2 bytes result.
  EXPECT_EQ(FinishUtf8Carry(reinterpret_cast<unsigned char*>(carry.data()), carry.size()), 2u);
  EXPECT_EQ(carry, "e?");
}

}  // namespace
}  // namespace vprint
