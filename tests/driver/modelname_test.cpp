// The printer model text taken from the PPD file for banner pages.
#include "driver/modelname.hpp"

#include <gtest/gtest.h>

#include "ppd/ppd.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

TEST(ModelNameTest, FirstModelNameValueOrTheGenericName) {
  ASSERT_EQ(LoadPpdFile(test::FixturePath("ppd/basic.ppd").c_str()), kPpdLoaded);
  SetModelName();
  EXPECT_STREQ(PrinterModel(), "Test Laser 1");

  ASSERT_EQ(LoadPpdFile(test::FixturePath("ppd/mended.ppd").c_str()), kPpdLoaded);
  SetModelName();
  EXPECT_STREQ(PrinterModel(), "Vantra printer");
  ReleasePpdStore();
}

}  // namespace
}  // namespace vprint
