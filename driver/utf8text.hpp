// Text documents written in UTF-8. Converted text is set in a font whose
// encoding is ISO Latin-1 with the Windows-1252 characters at 0x80 to 0x9F
// (curly quotes, dashes, the ellipsis, the euro sign, the bullet, ...), so
// the characters of a UTF-8 document are turned into those bytes before
// they are laid out; a letter followed by a combining accent becomes the
// accented letter where the font has one, and any other character prints
// as "?". A document counts as UTF-8 only when all of it is well-formed
// UTF-8; any other document is read byte for byte as Windows-1252, whose
// letters from 0xA0 are those of Latin-1.
//
// The document's bytes are the user's: a decoder never reads or writes
// outside the buffer it is given, whatever the bytes are.
#pragma once

#include <cstddef>

namespace vprint {

// What a character the font lacks (or an ill-formed byte) prints as.
inline constexpr unsigned char kNotInLatin1 = '?';
// The longest UTF-8 sequence; a cut sequence leaves at most one less.
inline constexpr size_t kUtf8MaxSequence = 4;

// Checks a byte stream, piece by piece, for well-formed UTF-8: no overlong
// forms, no surrogates, nothing above U+10FFFF.
class Utf8Check {
 public:
  // Takes the next piece; false once the bytes so far cannot be UTF-8.
  bool Feed(const unsigned char* data, size_t size);
  // True when the stream so far is well-formed and ends on a whole character.
  bool Complete() const { return !bad_ && need_ == 0; }
  // True once the bytes so far cannot be UTF-8.
  bool Failed() const { return bad_; }

 private:
  int need_ = 0;              // continuation bytes still expected
  unsigned char low_ = 0x80;  // the range allowed for the next continuation byte
  unsigned char high_ = 0xBF;
  bool bad_ = false;
};

// Whether the bytes that check has taken and, after them, the rest of the
// descriptor's file from its current offset are well-formed UTF-8. The file
// is read with pread, so the descriptor's offset does not move; a descriptor
// that cannot be read that way (a pipe) gives false.
bool RestIsUtf8(Utf8Check* check, int fd);

// Decodes the UTF-8 in buffer[0, size) in place into the font's bytes and
// returns their number. U+FEFF (byte order mark) is dropped. Ill-formed
// bytes (overlong forms, surrogates, beyond U+10FFFF, stray continuation
// bytes) print as one "?" each; so do the C1 control codes U+0080 to
// U+009F. A letter and a combining accent (U+0300 to U+036F) print as one
// accented letter where the font has it, else the accent prints as "?".
// What the next piece may still change is not decoded: a sequence cut by
// the buffer's end, and a letter right before it (or at the end) that an
// accent may follow. Those bytes (at most kUtf8MaxSequence) go to carry,
// and *carrySize says how many, for the caller to put in front of the next
// piece; at the end of the text FinishUtf8Carry decodes them.
size_t Utf8ToLatin1(unsigned char* buffer, size_t size, unsigned char* carry, size_t* carrySize);

// Whether a combining accent after this (ASCII) letter composes with it.
bool TakesCombiningAccent(unsigned char c);

// The carry left at the end of the text, decoded in place: a letter stays,
// a cut sequence prints as one "?". Returns the number of bytes.
size_t FinishUtf8Carry(unsigned char* carry, size_t carrySize);

}  // namespace vprint
