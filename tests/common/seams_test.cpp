/*
 * These tests check the environment overrides: a root prefix for fixed paths, the status and data
 * ports, and a time scale for pauses. Each accessor returns a value read once from the environment
 * and held until ReloadSeams reads it again. The fixture clears all four variables, and reloads,
 * before and after each test. A process whose effective ids differ from its real ones keeps the
 * built-in values.
 */
#include "common/seams.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vprint {
namespace {

// These are the variables Clear removes; a new override left off this list would carry over from
// one test into the next.
constexpr const char* kVariables[] = {"VPRINT_SYSROOT", "VPRINT_STATUS_PORT", "VPRINT_DATA_PORT",
                                      "VPRINT_TIME_SCALE"};

// Each test sets the variables it needs; none leaks into the next.
class SeamsTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  // Unsetting alone is not enough, because the values are cached; the reload makes the defaults
  // take effect again.
  static void Clear() {
    for (const char* name : kVariables) unsetenv(name);
    ReloadSeams();
  }
  // The overwrite flag 1 replaces any earlier value, and the reload lets the next accessor call
  // see it.
  static void Set(const char* name, const char* value) {
    setenv(name, value, 1);
    ReloadSeams();
  }
};

// ScaledMillis takes seconds and returns milliseconds times the scale, so 5 at scale 1.0 gives
// 5000.
TEST_F(SeamsTest, DefaultsWhenUnset) {
  EXPECT_EQ(SysRoot(), "");
  EXPECT_EQ(SysPath("/var/spool/Vantra"), "/var/spool/Vantra");
  EXPECT_EQ(StatusPort(), 35);
  EXPECT_EQ(DataPort(), 2000);
  EXPECT_EQ(TimeScale(), 1.0);
  EXPECT_EQ(ScaledMillis(5), 5000);
}

TEST_F(SeamsTest, SysRootGoesBeforeEveryFixedPath) {
  Set("VPRINT_SYSROOT", "/tmp/sandbox");
  EXPECT_EQ(SysRoot(), "/tmp/sandbox");
  // The root is joined to the absolute path with no separator added: "/tmp/sandbox" +
  // "/etc/rc2.d".
  EXPECT_EQ(SysPath("/etc/rc2.d"), "/tmp/sandbox/etc/rc2.d");
}

// Only a whole decimal from 1 to 65535 is taken; zero, 65536, a sign, trailing or leading junk,
// empty text and a number past any integer type all give the default 2000.
TEST_F(SeamsTest, PortsAcceptOnlyWholeNumbersInRange) {
  struct {
    const char* text;
    int port;
  } cases[] = {
      {"4035", 4035}, {"1", 1},      {"65535", 65535}, {"0", 2000},    {"65536", 2000},
      {"-5", 2000},   {"12a", 2000}, {"", 2000},       {" 80x", 2000}, {"99999999999999999999", 2000}};
  for (const auto& c : cases) {
    Set("VPRINT_DATA_PORT", c.text);
    EXPECT_EQ(DataPort(), c.port) << "'" << c.text << "'";
  }
  // The status port follows the same rule, with its own default of 35.
  Set("VPRINT_STATUS_PORT", "5035");
  EXPECT_EQ(StatusPort(), 5035);
  Set("VPRINT_STATUS_PORT", "port");
  EXPECT_EQ(StatusPort(), 35);
}

// An exponent form is accepted; zero, negatives, trailing units, infinity, NaN and empty text all
// fall back to 1.0.
TEST_F(SeamsTest, TimeScaleIsAPositiveReal) {
  struct {
    const char* text;
    double scale;
  } cases[] = {{"0.01", 0.01}, {"2", 2.0},    {"1e-3", 0.001}, {"0", 1.0},   {"-1", 1.0},
               {"abc", 1.0},   {"0.5s", 1.0}, {"inf", 1.0},    {"nan", 1.0}, {"", 1.0}};
  for (const auto& c : cases) {
    Set("VPRINT_TIME_SCALE", c.text);
    EXPECT_DOUBLE_EQ(TimeScale(), c.scale) << "'" << c.text << "'";
  }
}

TEST_F(SeamsTest, ScaledPausesAreNeverNegative) {
  Set("VPRINT_TIME_SCALE", "0.01");
  // 19 s × 1000 × 0.01 = 190 ms, and 0.5 s gives 5 ms; a negative duration is clamped to 0.
  EXPECT_EQ(ScaledMillis(19), 190);
  EXPECT_EQ(ScaledMillis(0.5), 5);
  EXPECT_EQ(ScaledMillis(-3), 0);
  ScaledSleep(-1);  // returns at once
}

TEST_F(SeamsTest, ValuesAreReadOnceUntilReloaded) {
  Set("VPRINT_DATA_PORT", "3000");
  EXPECT_EQ(DataPort(), 3000);
  // A plain setenv without a reload leaves the cached 3000 in place.
  setenv("VPRINT_DATA_PORT", "4000", 1);
  EXPECT_EQ(DataPort(), 3000);
  ReloadSeams();
  EXPECT_EQ(DataPort(), 4000);
}

using SeamsDeathTest = SeamsTest;

// A process whose effective group differs from its real one stands for a
// set-user-ID program: it must keep the built-in values.
TEST_F(SeamsDeathTest, SetUserIdProcessIgnoresAllFour) {
  // Changing the effective user or group to another id needs privilege.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to change the effective ids";
  Set("VPRINT_SYSROOT", "/tmp/evil");
  Set("VPRINT_STATUS_PORT", "4035");
  Set("VPRINT_DATA_PORT", "4000");
  Set("VPRINT_TIME_SCALE", "0.01");
  // While the real and effective ids still match, the overrides apply.
  EXPECT_FALSE(IsSetUidProcess());
  EXPECT_EQ(SysRoot(), "/tmp/evil");
  // Each id change runs in the child that EXPECT_EXIT starts, so the parent keeps root for the
  // second round. The child exits with 0 only if the change succeeded and all four values fell
  // back to their defaults after a reload.
  for (bool byUser : {true, false}) {
    EXPECT_EXIT(
        {
          const int changed = byUser ? seteuid(65534) : setegid(65534);
          ReloadSeams();
          const bool ignored = changed == 0 && IsSetUidProcess() && SysRoot().empty() &&
                               SysPath("/usr/bin") == "/usr/bin" && StatusPort() == 35 &&
                               DataPort() == 2000 && TimeScale() == 1.0;
          // _Exit: the leak checker cannot inspect a process whose ids changed.
          std::_Exit(ignored ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "")
        << (byUser ? "effective user" : "effective group");
  }
}

}  // namespace
}  // namespace vprint
