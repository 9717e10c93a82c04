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
      buffer[out++] = static_cast<unsigned char>(((lead & 0x1Fu) << 6) | (buffer[in + 1] & 0x3Fu));
      in += 2;
      continue;
    }
    const size_t length = SequenceLength(lead);
    if (length > 1 && in + length > size) {
      *carrySize = size - in;
      std::memcpy(carry, buffer + in, *carrySize);
      break;
    }
    uint32_t code = lead & (0x7Fu >> length);
    size_t taken = 1;
    while (taken < length && IsContinuation(buffer[in + taken])) {
      code = (code << 6) | (buffer[in + taken] & 0x3Fu);
      ++taken;
    }
    if (taken < length || length == 1) {
      buffer[out++] = kNotInLatin1;  // a stray byte: one "?" each, then read on
      in += 1;
      continue;
    }
    in += length;
    if (code == 0xFEFF) continue;
    buffer[out++] = code < 0x100 ? static_cast<unsigned char>(code) : kNotInLatin1;
  }
  return out;
}

}  // namespace vprint
