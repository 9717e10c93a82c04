#include "spool/listwords.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/token.hpp"

namespace vprint {
namespace {

// The table and the token list are two spellings of one vocabulary: each
// word's kind is its position in Connections, and only exact words count.
TEST(ListWordsTest, ConnectionTableAgreesWithTheTokenList) {
  for (const ConnectionKind& entry : kConnectionKinds) {
    SCOPED_TRACE(std::string(entry.word));
    EXPECT_EQ(FindToken(std::string(entry.word).c_str(), Connections), static_cast<int>(entry.kind));
    EXPECT_EQ(LookUpConnType(std::string(entry.word).c_str()), entry.kind);
  }
  for (const char* word : {"nis", "FAX", "", "NIS ", "SERVER,"})
    EXPECT_EQ(LookUpConnType(word), ConnKind::kUnknown);
  EXPECT_EQ(LookUpConnType(nullptr), ConnKind::kUnknown);
  EXPECT_EQ(ConnectionWordsText(), "NIS, LOCAL_NET, DIRECT or SERVER");
}

TEST(ListWordsTest, OptionConstantsAreTheirPositions) {
  const std::pair<const char*, OptionWord> cases[] = {
      {kOptionNoGui, OptionWord::kNoGui},
      {kOptionBannerAtBeginning, OptionWord::kBannerAtBeginning},
      {kOptionBannerAtEnd, OptionWord::kBannerAtEnd},
      {kOptionDefault, OptionWord::kDefault},
      {"Tray2", OptionWord::kTray2},
      {"Tty", OptionWord::kTty},
  };
  for (const auto& [word, position] : cases)
    EXPECT_EQ(FindToken(word, PrinterOptionWords), static_cast<int>(position)) << word;
}

}  // namespace
}  // namespace vprint
