/*
 * These tests check the message catalogue. Its rows are numbered from 1 and stored from index 0,
 * and every row is a non-empty string. Exactly one text appears twice, at rows 1 and 116. Control
 * characters, escaped quotes and "%%" are kept byte for byte.
 */
#include "common/vprintbase.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace vprint {
namespace {

TEST(MessageCatalogue, HoldsEveryRowInOrder) {
  EXPECT_EQ(kMessageCatalogue[0], kMsgStatusError);
  EXPECT_EQ(kMessageCatalogue[108], kMsgOutOfMem);
  EXPECT_EQ(kMessageCatalogue[115], kMsgErrorLine);
  EXPECT_EQ(kMessageCatalogue[131], kMsgPrintfileFiles);
  // Row r is held at index r - 1.
  for (int row = 1; row <= kMessageCount; ++row) {
    ASSERT_NE(kMessageCatalogue[row - 1], nullptr) << "row " << row;
    EXPECT_GT(std::strlen(kMessageCatalogue[row - 1]), 0u) << "row " << row;
  }
}

TEST(MessageCatalogue, OnlyRowsOneAndOneHundredSixteenShareATextAmongErrorForms) {
  EXPECT_STREQ(kMessageCatalogue[0], kMessageCatalogue[115]);
  std::set<std::string> seen;
  int repeats = 0;
  // insert returns false for a text already seen, so the count is the number of repeated rows.
  for (int row = 1; row <= kMessageCount; ++row) repeats += !seen.insert(kMessageCatalogue[row - 1]).second;
  EXPECT_EQ(repeats, 1);
}

TEST(MessageCatalogue, ControlCharactersSurviveExactly) {
  EXPECT_STREQ(kMessageCatalogue[55], "\f%s using Vantra print queue %s\n");
  EXPECT_STREQ(kMessageCatalogue[116], "(Vantra M610 Color Laser Printer) 0.61 8 tl\r\n");
  EXPECT_STREQ(kMessageCatalogue[10], "ERROR: Can't open PPD file \"%s\"\n");
  EXPECT_STREQ(kMessageCatalogue[28], "printing to %s\nsending file %s\n%i%% sent.");
}

}  // namespace
}  // namespace vprint
