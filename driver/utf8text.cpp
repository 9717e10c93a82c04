#include "driver/utf8text.hpp"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vprint {

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr size_t kReadChunk = 1 << 16;  // one pread of the look-ahead

// The first byte from 0x80 in a word of eight loaded from memory, which
// has at least one such byte.
size_t FirstHighByte(uint64_t high) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<size_t>(std::countr_zero(high)) / 8;
  } else {
    return static_cast<size_t>(std::countl_zero(high)) / 8;
  }
}

// The length of the run of ASCII bytes at data, taken eight at a time.
size_t AsciiRun(const unsigned char* data, size_t size) {
  size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    uint64_t word;
    std::memcpy(&word, data + at, 8);
    if ((word & kHighBits) != 0) return at + FirstHighByte(word & kHighBits);
  }
  while (at < size && data[at] < 0x80) ++at;
  return at;
}

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The length of the sequence a lead byte starts; 1 for a byte that starts none.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// What a decoded sequence that is not UTF-8 gives.
constexpr uint32_t kIllFormed = 0xFFFFFFFF;

// Decodes the sequence at data (its lead byte from 0x80): the number of
// bytes taken and the character in *code, kIllFormed (one byte taken) for
// a byte that cannot start or continue a well-formed sequence (overlong
// forms, surrogates, beyond U+10FFFF, stray continuation bytes), or 0 when
// the sequence is well-formed so far but cut by the end of the data.
size_t DecodeSequence(const unsigned char* data, size_t size, uint32_t* code) {
  const unsigned char lead = data[0];
  *code = kIllFormed;
  if (lead < 0xC2 || lead > 0xF4) return 1;
  const size_t length = SequenceLength(lead);
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead == 0xE0) low = 0xA0;   // no overlong forms
  if (lead == 0xED) high = 0x9F;  // no surrogates
  if (lead == 0xF0) low = 0x90;   // no overlong forms
  if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  uint32_t value = lead & (0x7Fu >> length);
  for (size_t taken = 1; taken < length; ++taken) {
    if (taken == size) return 0;
    const unsigned char next = data[taken];
    if (next < low || next > high) return 1;
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (next & 0x3Fu);
  }
  *code = value;
  return length;
}

// The characters of Windows-1252 at 0x80 to 0x9F, by code point; the
// text font's encoding has their glyphs there.
struct WindowsChar {
  uint32_t code;
  unsigned char byte;
};
constexpr WindowsChar kWindowsChars[] = {
    {0x0152, 0x8C}, {0x0153, 0x9C}, {0x0160, 0x8A}, {0x0161, 0x9A}, {0x0178, 0x9F}, {0x017D, 0x8E},
    {0x017E, 0x9E}, {0x0192, 0x83}, {0x02C6, 0x88}, {0x02DC, 0x98}, {0x2013, 0x96}, {0x2014, 0x97},
    {0x2018, 0x91}, {0x2019, 0x92}, {0x201A, 0x82}, {0x201C, 0x93}, {0x201D, 0x94}, {0x201E, 0x84},
    {0x2020, 0x86}, {0x2021, 0x87}, {0x2022, 0x95}, {0x2026, 0x85}, {0x2030, 0x89}, {0x2039, 0x8B},
    {0x203A, 0x9B}, {0x20AC, 0x80}, {0x2122, 0x99},
};

// The byte a character prints as: Latin-1 letters and signs as
// themselves, the Windows-1252 characters at their place, anything else
// (the C1 control codes among them) as "?".
unsigned char PrintedByte(uint32_t code) {
  if (code >= 0xA0 && code <= 0xFF) return static_cast<unsigned char>(code);
  for (const WindowsChar& known : kWindowsChars) {
    if (known.code == code) return known.byte;
  }
  return kNotInLatin1;
}

bool IsCombiningMark(uint32_t code) {
  return code >= 0x0300 && code <= 0x036F;
}


// A letter and a combining accent as one Latin-1 (or Windows-1252) letter;
// 0 where there is none.
unsigned char ComposedLetter(unsigned char base, uint32_t mark) {
  struct Composition {
    uint32_t mark;
    const char* bases;
    const char* letters;  // Latin-1, in the order of bases
  };
  static const Composition kCompositions[] = {
      {0x0300, "AEIOUaeiou", "\xC0\xC8\xCC\xD2\xD9\xE0\xE8\xEC\xF2\xF9"},
      {0x0301, "AEIOUYaeiouy", "\xC1\xC9\xCD\xD3\xDA\xDD\xE1\xE9\xED\xF3\xFA\xFD"},
      {0x0302, "AEIOUaeiou", "\xC2\xCA\xCE\xD4\xDB\xE2\xEA\xEE\xF4\xFB"},
      {0x0303, "ANOano", "\xC3\xD1\xD5\xE3\xF1\xF5"},
      {0x0308, "AEIOUYaeiouy", "\xC4\xCB\xCF\xD6\xDC\x9F\xE4\xEB\xEF\xF6\xFC\xFF"},
      {0x030A, "Aa", "\xC5\xE5"},
      {0x030C, "SZsz", "\x8A\x8E\x9A\x9E"},
      {0x0327, "Cc", "\xC7\xE7"},
  };
  for (const Composition& composition : kCompositions) {
    if (composition.mark != mark) continue;
    const char* at = base != 0 ? std::strchr(composition.bases, base) : nullptr;
    return at != nullptr ? static_cast<unsigned char>(composition.letters[at - composition.bases]) : 0;
  }
  return 0;
}

}  // namespace

bool Utf8Check::Feed(const unsigned char* data, size_t size) {
  size_t at = 0;
  while (!bad_ && at < size) {
    if (need_ == 0) {
      at += AsciiRun(data + at, size - at);
      if (at == size) break;
      const unsigned char lead = data[at++];
      // Latin-1 letters take two bytes: a lead from C2 to DF and one more.
      if (lead >= 0xC2 && lead <= 0xDF && at < size && IsContinuation(data[at])) {
        ++at;
        continue;
      }
      low_ = 0x80;
      high_ = 0xBF;
      if (lead >= 0xC2 && lead <= 0xDF) {
        need_ = 1;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        need_ = 2;
        if (lead == 0xE0) low_ = 0xA0;   // no overlong forms
        if (lead == 0xED) high_ = 0x9F;  // no surrogates
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        need_ = 3;
        if (lead == 0xF0) low_ = 0x90;   // no overlong forms
        if (lead == 0xF4) high_ = 0x8F;  // nothing above U+10FFFF
      } else {
        bad_ = true;
      }
      continue;
    }
    const unsigned char next = data[at++];
    if (next < low_ || next > high_) {
      bad_ = true;
      break;
    }
    low_ = 0x80;
    high_ = 0xBF;
    --need_;
  }
  return !bad_;
}

bool RestIsUtf8(Utf8Check* check, int fd) {
  if (check->Failed()) return false;
  off_t offset = lseek(fd, 0, SEEK_CUR);
  if (offset < 0) return false;
  static unsigned char chunk[kReadChunk];
  for (;;) {
    const ssize_t got = pread(fd, chunk, sizeof chunk, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return check->Complete();
    if (!check->Feed(chunk, static_cast<size_t>(got))) return false;
    offset += got;
  }
}

size_t Utf8ToLatin1(unsigned char* buffer, size_t size, unsigned char* carry, size_t* carrySize) {
  *carrySize = 0;
  size_t in = 0;
  size_t out = 0;
  while (in < size) {
    // ASCII eight bytes at a time: each word is loaded before it is stored,
    // and out never passes in, so the moving copy stays correct. A word
    // with a byte from 0x80 is stored whole too (only its ASCII bytes
    // count) where that cannot overwrite a byte not yet read.
    while (in + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, buffer + in, 8);
      const uint64_t high = word & kHighBits;
      const size_t ascii = high == 0 ? 8 : FirstHighByte(high);
      if (ascii == 8 || out == in || in - out >= 8) {
        std::memcpy(buffer + out, &word, 8);
      } else {
        for (size_t k = 0; k < ascii; ++k) buffer[out + k] = buffer[in + k];
      }
      in += ascii;
      out += ascii;
      if (ascii < 8) break;
    }
    while (in < size && buffer[in] < 0x80) buffer[out++] = buffer[in++];
    if (in == size) break;
    const unsigned char lead = buffer[in];
    // Latin-1 letters are two bytes long: C2 and C3 lead them.
    if ((lead == 0xC2 || lead == 0xC3) && in + 1 < size && IsContinuation(buffer[in + 1])) {
      buffer[out++] = PrintedByte(((lead & 0x1Fu) << 6) | (buffer[in + 1] & 0x3Fu));
      in += 2;
      continue;
    }
    uint32_t code = 0;
    const size_t taken = DecodeSequence(buffer + in, size - in, &code);
    if (taken == 0) {  // cut by the buffer's end, well-formed so far
      *carrySize = size - in;
      std::memcpy(carry, buffer + in, *carrySize);
      break;
    }
    if (code == kIllFormed) {
      buffer[out++] = kNotInLatin1;  // one "?" for the byte, then read on after it
      in += 1;
      continue;
    }
    in += taken;
    if (code == 0xFEFF) continue;  // byte order mark
    if (IsCombiningMark(code)) {
      const unsigned char composed = out > 0 ? ComposedLetter(buffer[out - 1], code) : 0;
      if (composed != 0) {
        buffer[out - 1] = composed;
      } else {
        buffer[out++] = kNotInLatin1;
      }
      continue;
    }
    buffer[out++] = PrintedByte(code);
  }
  // A letter at the end may take a combining accent that the next piece
  // starts with: it waits in carry too, in front of a cut sequence.
  if (out > 0 && TakesCombiningAccent(buffer[out - 1]) && *carrySize < kUtf8MaxSequence) {
    std::memmove(carry + 1, carry, *carrySize);
    carry[0] = buffer[--out];
    ++*carrySize;
  }
  return out;
}

bool TakesCombiningAccent(unsigned char c) {
  return c != '\0' && c < 0x80 && std::strchr("AEIOUYNCSZaeiouyncsz", c) != nullptr;
}

size_t FinishUtf8Carry(unsigned char* carry, size_t carrySize) {
  if (carrySize == 0) return 0;
  if (carry[0] < 0x80) {
    if (carrySize == 1) return 1;
    carry[1] = kNotInLatin1;
    return 2;
  }
  carry[0] = kNotInLatin1;
  return 1;
}

}  // namespace vprint
