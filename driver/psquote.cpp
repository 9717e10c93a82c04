#include "driver/psquote.hpp"

#include <string_view>

namespace vprint {

namespace {

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

void AppendOctal(std::string& out, unsigned char c) {
  out += '\\';
  out += static_cast<char>('0' + (c >> 6));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

// Control bytes become octal escapes; every byte of `escaped` gets a
// backslash in front of it.
std::string EscapedText(const char* text, std::string_view escaped) {
  std::string out;
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (IsControl(c)) {
      AppendOctal(out, c);
    } else {
      if (escaped.find(*p) != std::string_view::npos) out += '\\';
      out += *p;
    }
  }
  return out;
}

}  // namespace

std::string PsCommentText(const char* text) {
  return EscapedText(text, "\\");
}

std::string PsStringText(const char* text) {
  return EscapedText(text, "()\\");
}

}  // namespace vprint
