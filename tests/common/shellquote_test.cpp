// Command-line building: every inserted value is one literal word for sh,
// the format's own text stays shell syntax.
#include "common/shellquote.hpp"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace vprint {
namespace {

// The success flag and the line that AppendShellFormat built.
struct Built {
  bool ok;
  std::string line;
};

// The arguments are forwarded as a va_list and appended to an empty line, so the result holds only
// this one format's output.
Built Build(const char* format, ...) {
  Built built{false, ""};
  va_list args;
  va_start(args, format);
  built.ok = AppendShellFormat(built.line, format, args);
  va_end(args);
  return built;
}

// What sh makes of a command line: each word it passes to printf on a line
// of its own, framed by < and >.
std::string WordsSeenBySh(const std::string& words) {
  // printf reuses its format for each argument, so every word sh produces becomes its own "<word>"
  // line. A value that splits, globs or expands changes the output.
  std::string command = "printf '<%s>\\n' " + words;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  std::string out;
  char buffer[256];
  while (size_t count = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, count);
  pclose(pipe);
  return out;
}

// Values with whitespace, quotes, substitutions, globs, redirections, a tilde, a leading dash and
// brace syntax, each of which sh would otherwise change.
const std::vector<std::string> kHostileValues = {
    "a b",   "semi;colon", "back`touch x`", "$(touch x)", "single'quote",   "double\"quote", "line\nfeed",
    "star*", "~",          "#comment",      "a=b",        "x && y | z > w", "\\backslash",   "tab\there",
    "'",     "''",         "-rf",           "{a,b}",
};

TEST(ShellWord, ShReadsEveryValueBackAsOneLiteralWord) {
  for (const std::string& value : kHostileValues) {
    EXPECT_EQ(WordsSeenBySh(ShellWord(value)), "<" + value + ">\n") << "value: " << value;
  }
}

// Characters from the plain set pass through bare, and an empty value gives no text at all. A
// single quote is closed, escaped and reopened: it's becomes 'it'\''s'.
TEST(ShellWord, PlainValuesStayUnquotedAndEmptyInsertsNothing) {
  EXPECT_EQ(ShellWord("/var/spool/x-1.2_b,c:d@e%f+g"), "/var/spool/x-1.2_b,c:d@e%f+g");
  EXPECT_EQ(ShellWord(""), "");
  EXPECT_EQ(ShellWord("it's"), "'it'\\''s'");
}

// Each conversion is formatted on its own and quoted only if its result needs it: "%5d" of 42 has
// spaces and is quoted. "%hhu" of 300 wraps to 44, a negative "*" precision means no precision,
// and a null string gives a quoted "(null)". Literal format text such as ">>" and "2>&1" is copied
// unquoted.
TEST(AppendShellFormat, FormatsEachConversionAloneAndQuotesItsResult) {
  int width = 4;
  int value = 7;
  struct Case {
    Built got;
    const char* expected;
  } cases[] = {
      {Build("%d|%i|%u", -3, 42, 5u), "-3|42|5"},
      {Build("%x %X %o %#x", 255u, 255u, 8u, 16u), "ff FF 10 0x10"},
      {Build("%ld %lld %zu %hd %hhu", -1L, 1LL << 40, size_t{9}, short{-2}, 300), "-1 1099511627776 9 -2 44"},
      {Build("%5d", 42), "'   42'"},
      {Build("%-4s|", "ab"), "'ab  '|"},
      {Build("%*d:%s", width, value, "x y"), "'   7':'x y'"},
      {Build("%.*s", 3, "abcdef"), "abc"},
      {Build("%.*s", -1, "abc"), "abc"},
      {Build("%.2f %e %g", 3.14159, 1000.0, 0.5), "3.14 1.000000e+03 0.5"},
      {Build("%Lf", 1.5L), "1.500000"},
      {Build("%c%c", 'a', ';'), "a';'"},
      {Build("100%% done"), "100% done"},
      {Build("%s", static_cast<const char*>(nullptr)), "'(null)'"},
      {Build("%s/%s", "/tmp/d", "a b"), "/tmp/d/'a b'"},
      {Build("%s >> %s 2>&1", "it's", "/tmp/*.log"), "'it'\\''s' >> '/tmp/*.log' 2>&1"},
      {Build("rm -f /tmp/*.tmp"), "rm -f /tmp/*.tmp"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.got.ok) << c.expected;
    EXPECT_EQ(c.got.line, c.expected);
  }
}

// The expected text comes from snprintf itself, because the rendering of a pointer is up to the C
// library.
TEST(AppendShellFormat, PointerConversionTakesAPointer) {
  int object = 0;
  char expected[64];
  std::snprintf(expected, sizeof expected, "%p", static_cast<void*>(&object));
  Built built = Build("%p %d", static_cast<void*>(&object), 5);
  EXPECT_TRUE(built.ok);
  EXPECT_EQ(built.line, std::string(expected) + " 5");
}

// "%n", a lone trailing "%", too many length modifiers and "%m" each make AppendShellFormat return
// false.
TEST(AppendShellFormat, RefusesConversionsItCannotTakeSafely) {
  int count = 0;
  EXPECT_FALSE(Build("abc%n", &count).ok);
  EXPECT_FALSE(Build("trailing %").ok);
  EXPECT_FALSE(Build("%lllld", 1LL).ok);
  EXPECT_FALSE(Build("%m").ok);
}

}  // namespace
}  // namespace vprint
