#include "driver/psquote.hpp"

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

}  // namespace

std::string PsCommentText(const char* text) {
  std::string out;
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (IsControl(c)) {
      AppendOctal(out, c);
    } else {
      if (c == '\\') out += '\\';
      out += *p;
    }
  }
  return out;
}

std::string PsStringText(const char* text) {
  std::string out;
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (IsControl(c)) {
      AppendOctal(out, c);
    } else {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += *p;
    }
  }
  return out;
}

}  // namespace vprint
