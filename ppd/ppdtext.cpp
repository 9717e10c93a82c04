// Hex substrings and the conversion of translation strings for display.
// The conversion uses the C library's iconv, one converter per load and
// target, kept until the PPD's encoding or the target changes.
#include "ppd/ppdtext.hpp"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "ppd/ppd.hpp"

namespace vprint {

namespace {

struct EncodingName {
  std::string_view ppd;
  const char* iconv;
};

// The *LanguageEncoding values of PPD files and their iconv names.
constexpr EncodingName kEncodings[] = {
    {"ISOLatin1", "ISO-8859-1"},  {"ISOLatin2", "ISO-8859-2"}, {"ISOLatin5", "ISO-8859-9"},
    {"WindowsANSI", "CP1252"},    {"JIS83-RKSJ", "SHIFT_JIS"}, {"MacStandard", "MACINTOSH"},
    {"UTF-8", "UTF-8"},           {"UTF8", "UTF-8"},           {"Unicode", "UTF-8"},
    {"GB2312", "GB2312"},         {"EUC-CN", "GB2312"},        {"BIG5", "BIG5"},
    {"EUC-KR", "EUC-KR"},         {"KSC5601", "EUC-KR"},       {"Windows1250", "CP1250"},
    {"Windows1251", "CP1251"},    {"Windows1253", "CP1253"},   {"Windows1254", "CP1254"},
    {"ISOLatin9", "ISO-8859-15"},
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsHexBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Decodes the substring after "<" into out; the position after its ">",
// or null when it is not a well-formed hex substring.
const char* DecodeSubstring(const char* p, std::string& out) {
  std::string bytes;
  int high = -1;
  for (; *p != '>'; ++p) {
    if (*p == '\0') return nullptr;
    if (IsHexBlank(*p)) continue;
    const int digit = HexValue(*p);
    if (digit < 0) return nullptr;
    if (high < 0) {
      high = digit;
    } else {
      bytes += static_cast<char>(high * 16 + digit);
      high = -1;
    }
  }
  if (high >= 0) return nullptr;
  out += bytes;
  return p + 1;
}

std::string displayCharset;  // the target set by a test, or "" for the locale's

std::string TargetCharset() {
  if (!displayCharset.empty()) return displayCharset;
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return "ANSI_X3.4-1968";
  std::string charset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return charset;
}

// The length of the UTF-8 sequence that starts with the byte (1 for a
// byte that starts none).
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Converts with iconv; a character that cannot be converted (or a byte
// that starts none) becomes one "?", and the conversion goes on after it.
// skipUtf8 passes over a whole UTF-8 character at a time.
std::string Convert(const std::string& bytes, const char* from, const char* to, bool skipUtf8) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return bytes;
  std::string out;
  char buffer[256];
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* next = buffer;
    size_t room = sizeof buffer;
    const size_t result = iconv(converter, &in, &inLeft, &next, &room);
    out.append(buffer, static_cast<size_t>(next - buffer));
    if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
    out += '?';
    size_t skip = skipUtf8 ? Utf8Length(static_cast<unsigned char>(*in)) : 1;
    if (skip > inLeft) skip = inLeft;
    in += skip;
    inLeft -= skip;
  }
  iconv_close(converter);
  return out;
}

}  // namespace

std::string DecodePpdHex(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  for (const char* p = text; *p != '\0';) {
    if (*p == '<') {
      if (const char* after = DecodeSubstring(p + 1, out)) {
        p = after;
        continue;
      }
    }
    out += *p++;
  }
  return out;
}

std::string IconvNameOfPpdEncoding(const char* languageEncoding) {
  if (languageEncoding == nullptr) return "";
  std::string_view name(languageEncoding, std::strcspn(languageEncoding, " \t\r\n"));
  for (const EncodingName& encoding : kEncodings) {
    if (encoding.ppd == name) return encoding.iconv;
  }
  return "";
}

std::string PpdDisplayText(const char* text) {
  std::string bytes = DecodePpdHex(text);
  bool ascii = true;
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return bytes;
  std::string from = IconvNameOfPpdEncoding(GetPpdValue("LanguageEncoding"));
  if (from.empty()) from = "ISO-8859-1";
  const std::string to = TargetCharset();
  if (from == to) return bytes;
  // Through UTF-8, where every character of the source has a place, so
  // that a character the terminal cannot show is passed over whole.
  const std::string utf8 = from == "UTF-8" ? bytes : Convert(bytes, from.c_str(), "UTF-8", false);
  return to == "UTF-8" ? utf8 : Convert(utf8, "UTF-8", to.c_str(), true);
}

void SetPpdDisplayCharset(const char* charset) {
  displayCharset = charset != nullptr ? charset : "";
}

}  // namespace vprint
