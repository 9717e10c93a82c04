/*
 * These tests cover the tokenizers. GetToken scans a string across calls, much like strtok: the
 * first call takes the string and later calls take null. It copies each token into its own buffer,
 * cut at 127 characters, translates backslash escapes and records a delimiter that TokenDelimiter
 * reports. The cursor and delimiter can be saved and restored around a nested scan. GetTokenParse
 * instead ends tokens in place, FindToken gives an item's 1-based position, and SplitWords returns
 * views without touching the scanner's state.
 */
#include "common/token.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vprint {
namespace {

// One call's expected result.
struct Step {
  std::string token;  // "" stands for null
  char delimiter;     // chTokenDel after the call
};

struct ScanCase {
  const char* name;
  std::string input;
  const char* delims;
  // Only the first call gets the input string; every later call passes null to continue the same
  // scan.
  std::vector<Step> steps;  // successive calls, the first with the string
};

class GetTokenTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(GetTokenTest, WalksTheString) {
  const ScanCase& c = GetParam();
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const char* token = GetToken(i == 0 ? c.input.c_str() : nullptr, c.delims);
    // A null token is compared as the empty string.
    EXPECT_EQ(token ? std::string(token) : "", c.steps[i].token) << "call " << i;
    EXPECT_EQ(TokenDelimiter(), c.steps[i].delimiter) << "call " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetTokenTest,
    ::testing::Values(
        ScanCase{
            "LeadingAndMixedDelimiters", "  alpha, beta", " ,", {{"alpha", ','}, {"beta", ' '}, {"", 0}}},
        ScanCase{"EscapedDelimiter", "a\\,b,c", ",", {{"a,b", ','}, {"c", 0}, {"", 0}}},
        ScanCase{"EscapeTranslation", "x\\ny\\rz\\tw\\\\v\\q", ",", {{"x\ny\rz\tw\\vq", 0}}},
        ScanCase{"TrailingBackslashAddsNothing", "ab\\", ",", {{"ab", 0}, {"", 0}}},
        ScanCase{"OnlyDelimiters", ",,,", ",", {{"", ','}}}, ScanCase{"Empty", "", ",", {{"", 0}}},
        ScanCase{"RepeatedDelimitersBetween", "a,,,b", ",", {{"a", ','}, {"b", ','}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The characters past 127 are dropped up to the next delimiter, so the following call returns
// "next".
TEST(GetToken, CutsLongTokensAt127CharactersAndGoesOn) {
  const std::string input = std::string(200, 'k') + ",next";
  const char* token = GetToken(input.c_str(), ",");
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(std::string(token), std::string(127, 'k'));
  EXPECT_STREQ(GetToken(nullptr, ","), "next");
}

TEST(GetToken, SavedCursorAllowsANestedScan) {
  const char* outer = "one two three";
  EXPECT_STREQ(GetToken(outer, " "), "one");
  // After "one", the cursor sits just past the space that ended it.
  EXPECT_EQ(TokenCursor(), outer + 4);
  const char* saved = TokenCursor();
  const char savedDelimiter = TokenDelimiter();
  // This scan overwrites the shared cursor and delimiter, so the outer scan goes on only after
  // both are restored.
  EXPECT_STREQ(GetToken("x;y", ";"), "x");
  SetTokenBuf(saved);
  SetTokenDelimiter(savedDelimiter);
  EXPECT_EQ(TokenDelimiter(), ' ');
  EXPECT_STREQ(GetToken(nullptr, " "), "two");
  EXPECT_STREQ(GetToken(nullptr, " "), "three");
  // At the end, the cursor points at the terminator, 13 characters in.
  EXPECT_EQ(TokenCursor(), outer + 13);
}

TEST(GetTokenN, CountsFromOne) {
  struct {
    int n;
    const char* expected;
  } cases[] = {{2, "y"}, {3, "z"}, {4, nullptr}, {1, "x"}, {0, "x"}, {-3, "x"}};
  for (const auto& c : cases) {
    const char* token = GetTokenN("x y z", " ", c.n);
    if (c.expected == nullptr) {
      EXPECT_EQ(token, nullptr) << "n=" << c.n;
    } else {
      ASSERT_NE(token, nullptr) << "n=" << c.n;
      EXPECT_STREQ(token, c.expected) << "n=" << c.n;
    }
  }
}

TEST(GetTokenParse, TerminatesTokensInPlace) {
  char text[] = ",,a,b";
  char* first = GetTokenParse(text, ",");
  EXPECT_EQ(first, text + 2);
  EXPECT_STREQ(first, "a");
  // Every delimiter, including the skipped leading ones, is overwritten with '\0': ",,a,b" becomes
  // "\0\0a\0b".
  EXPECT_EQ(std::string(text, 5), std::string("\0\0a\0b", 5));
  char* second = GetTokenParse(nullptr, ",");
  EXPECT_EQ(second, text + 4);
  EXPECT_STREQ(second, "b");
  EXPECT_EQ(GetTokenParse(nullptr, ","), nullptr);
}

// Escapes are not translated here, but a backslash still stops the next character from ending the
// token.
TEST(GetTokenParse, KeepsBackslashesAndTheCharacterAfterThem) {
  char text[] = "a\\,b,c\\n";
  EXPECT_STREQ(GetTokenParse(text, ","), "a\\,b");
  EXPECT_EQ(TokenDelimiter(), ',');
  EXPECT_STREQ(GetTokenParse(nullptr, ","), "c\\n");
}

TEST(FindToken, GivesTheItemsPositionFromOne) {
  struct {
    const char* name;
    const char* list;
    int position;
  } cases[] = {
      {"b", ",a,b,c,", 2},    {"d", ",a,b,c,", 0},    {"c", ",a,b,c", 3},
      {"a", ",ab,a,", 2},     {"a", ",a,b,c,", 1},    {"ab", ",a,b,", 0},
      {"b", ",a,bc", 0},      {".", " . .. a b ", 1}, {"..", " . .. a b ", 2},
      {"b", " . .. a b ", 4}, {nullptr, ",a,", 0},    {"a", nullptr, 0},
      {"a", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindToken(c.name, c.list), c.position)
        << (c.name ? c.name : "(null)") << " in " << (c.list ? c.list : "(null)");
  }
}

TEST(FindToken, FindsTheLastOfTenThousandNames) {
  std::string list = " ";
  for (int i = 0; i < 10000; ++i) list += "file" + std::to_string(i) + " ";
  EXPECT_EQ(FindToken("file9999", list.c_str()), 10000);
  // "file999" is not matched as a prefix of "file9999"; it is the item at 1000.
  EXPECT_EQ(FindToken("file999", list.c_str()), 1000);
}

TEST(SplitWords, SplitsAtRunsOfSeparatorsAndLeavesTheScannerAlone) {
  using Words = std::vector<std::string_view>;
  EXPECT_EQ(SplitWords(" . .. a b ", " "), (Words{".", "..", "a", "b"}));
  // With no separators given, spaces, tabs, CR and LF all separate, and runs of them count as one.
  EXPECT_EQ(SplitWords("lab1 NIS\tD1.x  bob\r\n"), (Words{"lab1", "NIS", "D1.x", "bob"}));
  EXPECT_EQ(SplitWords("a\\ b", " "), (Words{"a\\", "b"}));  // no escapes
  EXPECT_TRUE(SplitWords("  \t ").empty());
  EXPECT_TRUE(SplitWords("").empty());
  // An outer scan keeps its cursor across an inner split.
  ASSERT_STREQ(GetToken("x y z", " "), "x");
  // The outer GetToken scan still returns "y" after this split.
  SplitWords("p q r", " ");
  EXPECT_STREQ(GetToken(nullptr, " "), "y");
}

}  // namespace
}  // namespace vprint
