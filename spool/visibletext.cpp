/*
 * Turns text into terminal-safe text in one pass over its bytes. ASCII controls become caret
 * pairs, C1 controls become backslash escapes, and whole UTF-8 sequences, found by
 * Utf8SequenceLength, are copied unchanged.
 */
#include "spool/visibletext.hpp"

#include <cstdio>

namespace vprint {

namespace {

bool IsUtf8Continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Length of a well-formed UTF-8 sequence starting at text[at], 0 when none.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  // Lead 0xC2 to 0xDF gives 2, 0xE0 to 0xEF gives 3, 0xF0 to 0xF4 gives 4, and 0x80 to 0xC1 give
  // 0; a sequence cut short by the text's end also gives 0.
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if (!IsUtf8Continuation(static_cast<unsigned char>(text[at + i]))) return 0;
  return length;
}

}  // namespace

std::string VisibleText(std::string_view text, bool keepLines) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    unsigned char byte = static_cast<unsigned char>(text[at]);
    if (keepLines && (byte == '\n' || byte == '\t')) {
      shown.push_back(static_cast<char>(byte));
    } else if (byte < 0x20 || byte == 0x7F) {
      shown.push_back('^');
      // Flipping bit 0x40 names the control: 0x1B gives "^[", 0x0A gives "^J", 0x7F gives "^?".
      shown.push_back(static_cast<char>(byte ^ 0x40));
    } else if (byte >= 0x80) {
      // Whole UTF-8 characters stay; a lone byte in 0x80..0x9f would be a
      // control character to an 8-bit terminal.
      size_t length = Utf8SequenceLength(text, at);
      bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
      if (c1) {
        char escaped[16];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(text[at + 1]));
        shown.append(escaped);
        ++at;
      } else if (length > 0) {
        shown.append(text.substr(at, length));
        // The loop's own increment adds the last 1.
        at += length - 1;
      } else if (byte <= 0x9F) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        shown.append(escaped);
      } else {
        shown.push_back(static_cast<char>(byte));
      }
    } else {
      shown.push_back(static_cast<char>(byte));
    }
  }
  return shown;
}

}  // namespace vprint
