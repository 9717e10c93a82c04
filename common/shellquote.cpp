/*
 * Walks the format once, copying its own text unchanged and "%%" as "%", and turns each conversion
 * into a Conversion whose "*" width or precision is replaced by digits read from the argument
 * list. It then formats that conversion's single value with snprintf and appends it through
 * ShellWord. Arguments are taken from one ArgList strictly in format order, so each helper must
 * read exactly the values its conversion names. The first refused conversion stops the walk.
 */
#include "common/shellquote.hpp"

#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace vprint {

namespace {

// Characters that sh never gives a meaning of its own, anywhere in a word.
constexpr std::string_view kPlainPunctuation = "_-./+:,@%";
// Flags are copied into the directive as they appear, in any order and any number.
constexpr std::string_view kFlagChars = "-+ #0'I";
// ParseConversion accepts at most two of these, so "hh" and "ll" pass but "lll" is refused.
constexpr std::string_view kLengthChars = "hlqLjzt";

bool IsPlainChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         (c != '\0' && kPlainPunctuation.find(c) != std::string_view::npos);
}

// A va_list wrapped so that it can be handed on by reference on every ABI.
struct ArgList {
  va_list ap;
};

// One conversion of the caller's format, rewritten without "*" so that it
// can be given to snprintf with its single value.
struct Conversion {
  // Grows from "%" into a complete directive; for example "%-*s" with a width of 8 becomes "%-8s".
  std::string directive = "%";
  std::string length;
  char kind = '\0';
};

template <class T>
std::string FormatOne(const std::string& directive, T value) {
  // The first call with a null buffer only measures; the second writes into a string of exactly
  // that size, with one more byte allowed for the terminator. A result of zero or less, from empty
  // output or an error, gives an empty value.
  int size = std::snprintf(nullptr, 0, directive.c_str(), value);
  if (size <= 0) return {};
  std::string text(static_cast<size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, directive.c_str(), value);
  // A %c of NUL would end the command line early: keep what a C string holds.
  text.resize(std::strlen(text.c_str()));
  return text;
}

void ReadWidth(const char*& p, ArgList& args, std::string& directive) {
  if (*p == '*') {
    ++p;
    // A negative "*" width becomes "-N", which printf reads as the "-" flag plus width N: -5 gives
    // "%-5d".
    directive += std::to_string(va_arg(args.ap, int));
    return;
  }
  while (std::isdigit(static_cast<unsigned char>(*p))) directive += *p++;
}

// A negative "*" precision counts as no precision at all.
void ReadPrecision(const char*& p, ArgList& args, std::string& directive) {
  ++p;  // the '.'
  if (*p == '*') {
    ++p;
    int precision = va_arg(args.ap, int);
    // With precision -1, "%.*s" becomes plain "%s".
    if (precision >= 0) directive += "." + std::to_string(precision);
    return;
  }
  // A '.' without digits is kept, which printf reads as precision zero.
  directive += '.';
  while (std::isdigit(static_cast<unsigned char>(*p))) directive += *p++;
}

// Reads the conversion that follows a '%'; p ends just after it.
bool ParseConversion(const char*& p, ArgList& args, Conversion& conv) {
  while (*p && kFlagChars.find(*p) != std::string_view::npos) conv.directive += *p++;
  ReadWidth(p, args, conv.directive);
  if (*p == '.') ReadPrecision(p, args, conv.directive);
  while (*p && kLengthChars.find(*p) != std::string_view::npos) conv.length += *p++;
  // This also refuses a format that ends right after the flags, width, precision or length.
  if (conv.length.size() > 2 || *p == '\0') return false;
  conv.kind = *p++;
  conv.directive += conv.length;
  conv.directive += conv.kind;
  return true;
}

std::string FormatSigned(const Conversion& c, ArgList& a) {
  const std::string& n = c.length;
  if (n == "l") return FormatOne(c.directive, va_arg(a.ap, long));
  // For integers, q and L are read as long long.
  if (n == "ll" || n == "q" || n == "L") return FormatOne(c.directive, va_arg(a.ap, long long));
  if (n == "j") return FormatOne(c.directive, va_arg(a.ap, intmax_t));
  if (n == "z") return FormatOne(c.directive, va_arg(a.ap, ssize_t));
  if (n == "t") return FormatOne(c.directive, va_arg(a.ap, ptrdiff_t));
  return FormatOne(c.directive, va_arg(a.ap, int));  // also hh and h, passed as int
}

std::string FormatUnsigned(const Conversion& c, ArgList& a) {
  const std::string& n = c.length;
  if (n == "l") return FormatOne(c.directive, va_arg(a.ap, unsigned long));
  if (n == "ll" || n == "q" || n == "L") return FormatOne(c.directive, va_arg(a.ap, unsigned long long));
  if (n == "j") return FormatOne(c.directive, va_arg(a.ap, uintmax_t));
  if (n == "z") return FormatOne(c.directive, va_arg(a.ap, size_t));
  // "%tu" reads a ptrdiff_t.
  if (n == "t") return FormatOne(c.directive, va_arg(a.ap, ptrdiff_t));
  return FormatOne(c.directive, va_arg(a.ap, unsigned int));
}

std::string FormatString(const Conversion& c, ArgList& a) {
  if (c.length == "l") {
    const wchar_t* wide = va_arg(a.ap, const wchar_t*);
    // A null string pointer is printed as "(null)" and is not passed to snprintf.
    return FormatOne(c.directive, wide ? wide : L"(null)");
  }
  const char* text = va_arg(a.ap, const char*);
  return FormatOne(c.directive, text ? text : "(null)");
}

std::string FormatFloating(const Conversion& c, ArgList& a) {
  if (c.length == "L") return FormatOne(c.directive, va_arg(a.ap, long double));
  return FormatOne(c.directive, va_arg(a.ap, double));
}

bool FormatValue(const Conversion& c, ArgList& a, std::string& text) {
  switch (c.kind) {
    case 'd':
    case 'i':
      text = FormatSigned(c, a);
      return true;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      text = FormatUnsigned(c, a);
      return true;
    case 'c':
      // "%lc" reads a wint_t; a plain %c reads an int, which is how char is passed.
      text = c.length == "l" ? FormatOne(c.directive, va_arg(a.ap, wint_t))
                             : FormatOne(c.directive, va_arg(a.ap, int));
      return true;
    case 's':
      text = FormatString(c, a);
      return true;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      text = FormatFloating(c, a);
      return true;
    case 'p':
      text = FormatOne(c.directive, va_arg(a.ap, void*));
      return true;
    default:  // %n and anything unknown: the line is refused
      return false;
  }
}

bool AppendConversions(std::string& out, const char* p, ArgList& args) {
  while (*p) {
    if (*p != '%') {
      out += *p++;
    } else if (p[1] == '%') {
      out += '%';
      p += 2;
    } else {
      ++p;
      Conversion conv;
      std::string value;
      if (!ParseConversion(p, args, conv) || !FormatValue(conv, args, value)) return false;
      // Each value is quoted on its own, so the text around it stays shell syntax: "cat %s > out"
      // with "a b" gives "cat 'a b' > out".
      out += ShellWord(value);
    }
  }
  return true;
}

}  // namespace

std::string ShellWord(std::string_view value) {
  // "report.txt" is returned as it is, while "it's" becomes 'it'\''s'.
  if (std::all_of(value.begin(), value.end(), IsPlainChar)) return std::string(value);
  std::string word = "'";
  for (char c : value) {
    if (c == '\'') {
      // The sequence closes the quote, adds an escaped quote, and reopens the quote.
      word += "'\\''";
    } else {
      word += c;
    }
  }
  word += '\'';
  return word;
}

bool AppendShellFormat(std::string& out, const char* format, va_list ap) {
  // A null format appends nothing and counts as success.
  if (!format) return true;
  ArgList args;
  // The work is done on a copy, so the caller's va_list is not advanced; va_end releases only this
  // copy.
  va_copy(args.ap, ap);
  bool ok = AppendConversions(out, format, args);
  va_end(args.ap);
  return ok;
}

}  // namespace vprint
