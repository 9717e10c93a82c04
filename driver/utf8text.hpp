// Text documents written in UTF-8. Converted text is set in a font
// re-encoded to ISO Latin-1, so the characters of a UTF-8 document are
// turned into Latin-1 bytes before they are laid out; a character outside
// Latin-1 prints as "?". A document counts as UTF-8 only when all of it is
// well-formed UTF-8; any other document is read as Latin-1 bytes.
//
// The document's bytes are the user's: a decoder never reads or writes
// outside the buffer it is given, whatever the bytes are.
#pragma once

#include <cstddef>

namespace vprint {

// What a character outside Latin-1 (or an ill-formed byte) prints as.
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

// Decodes the UTF-8 in buffer[0, size) in place into Latin-1 bytes and
// returns their number. U+FEFF (byte order mark) is dropped; ill-formed
// bytes print as "?". A sequence cut by the buffer's end is not decoded: its
// bytes (fewer than kUtf8MaxSequence) go to carry, and *carrySize says how
// many, for the caller to put in front of the next piece.
size_t Utf8ToLatin1(unsigned char* buffer, size_t size, unsigned char* carry, size_t* carrySize);

}  // namespace vprint
