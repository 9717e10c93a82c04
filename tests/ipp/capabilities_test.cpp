// Capabilities read from PPD files, and the PPD choices an IPP job's
// attributes become.
#include "ipp/capabilities.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipp/choices.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

Capabilities Laser() {
  Capabilities caps;
  std::string error;
  // EXPECT rather than ASSERT: a failed read prints its error, and the test goes on with whatever
  // caps holds.
  EXPECT_TRUE(ReadCapabilities(test::FixturePath("ipp/laser.ppd"), caps, error)) << error;
  return caps;
}

std::vector<std::string> Pwg(const Capabilities& caps) {
  std::vector<std::string> names;
  // Names come back in the order ReadCapabilities filled media.
  for (const MediaSize& size : caps.media) names.push_back(size.pwg);
  return names;
}

TEST(IppCapabilities, PageSizesBecomePwgNamesAndSizesWithoutAKnownNameAreLeftOut) {
  const Capabilities caps = Laser();
  // The fixture's size with no known PWG name is absent, so media holds four entries, and the
  // custom card keeps its PPD option name.
  EXPECT_EQ(Pwg(caps), (std::vector<std::string>{"na_letter_8.5x11in", "iso_a4_210x297mm",
                                                 "na_legal_8.5x14in", "custom_card_4x6in"}));
  EXPECT_EQ(caps.defaultMedia, "iso_a4_210x297mm");
  // Sizes are in hundredths of a millimetre: A4's 210 by 297 mm gives 21000 by 29700.
  EXPECT_EQ(caps.media[1].width, 21000);
  EXPECT_EQ(caps.media[1].length, 29700);
  EXPECT_EQ(caps.media[3].option, "Card");
}

TEST(IppCapabilities, SourcesSidesBinsResolutionsAndFinishings) {
  const Capabilities caps = Laser();
  EXPECT_EQ(caps.makeAndModel, "Vantra Office 40 PS");
  EXPECT_EQ(caps.languageLevel, 3);
  EXPECT_FALSE(caps.color);
  ASSERT_EQ(caps.sources.size(), 4u);
  EXPECT_EQ(caps.sources[1].ipp, "tray-2");
  EXPECT_EQ(caps.sources[2].ipp, "manual");
  EXPECT_EQ(caps.defaultSource, "tray-1");
  EXPECT_EQ(caps.duplexFeature, "Duplex");
  EXPECT_EQ(caps.longEdge, "DuplexNoTumble");
  EXPECT_EQ(caps.shortEdge, "DuplexTumble");
  EXPECT_EQ(caps.defaultSides, "one-sided");
  ASSERT_EQ(caps.bins.size(), 2u);
  EXPECT_EQ(caps.bins[0].ipp, "top");
  EXPECT_EQ(caps.bins[1].ipp, "stacker-2");
  ASSERT_EQ(caps.resolutions.size(), 2u);
  // defaultResolution is an index into resolutions, not a resolution value.
  EXPECT_EQ(caps.resolutions[caps.defaultResolution].x, 600);
  ASSERT_EQ(caps.staple.size(), 1u);
  EXPECT_EQ(caps.stapleFeature, "StapleLocation");
  EXPECT_EQ(caps.staple[0].option, "UpperLeft");
  // A printer with stapling but no punching leaves punch empty while staple has its one location.
  EXPECT_TRUE(caps.punch.empty());
}

TEST(IppCapabilities, APpdWithoutDuplexOrSizesIPPKnows) {
  test::TempDir dir;
  test::WriteFile(
      dir / "plain.ppd",
      "*PPD-Adobe: \"4.3\"\n*ModelName: \"Plain\"\n*OpenUI *PageSize: PickOne\n*DefaultPageSize: Odd\n"
      "*PageSize Odd: \"(x) pop\"\n*CloseUI: *PageSize\n");
  Capabilities caps;
  std::string error;
  // A PPD whose only size has no PWG name is rejected with a "no page size" error; a missing file
  // fails too.
  EXPECT_FALSE(ReadCapabilities(dir / "plain.ppd", caps, error));
  EXPECT_NE(error.find("no page size"), std::string::npos) << error;
  EXPECT_FALSE(ReadCapabilities(dir / "missing.ppd", caps, error));
  test::WriteFile(dir / "simplex.ppd",
                  "*PPD-Adobe: \"4.3\"\n*OpenUI *PageSize: PickOne\n*DefaultPageSize: Letter\n"
                  "*PageSize Letter: \"(x) pop\"\n*CloseUI: *PageSize\n");
  ASSERT_TRUE(ReadCapabilities(dir / "simplex.ppd", caps, error)) << error;
  // With no ModelName, makeAndModel falls back to "Vantra printer"; with no duplex feature the
  // name stays empty, and one resolution is still listed without a Resolution keyword.
  EXPECT_EQ(caps.makeAndModel, "Vantra printer");
  EXPECT_TRUE(caps.duplexFeature.empty());
  EXPECT_EQ(caps.resolutions.size(), 1u);
}

TEST(IppCapabilities, KeywordsOfSlotsBinsAndResolutions) {
  struct Case {
    std::string option, source, bin;
  } cases[] = {{"Tray3", "tray-3", "tray-3"},
               {"Cassette1", "tray-1", "cassette1"},
               {"Auto", "auto", "auto"},
               {"Upper", "top", "top"},
               {"MPTray", "by-pass-tray", "mptray"},
               {"Face Up!", "face-up-", "face-up-"},
               {"2ndTray", "x-2ndtray", "x-2ndtray"},
               {"Mailbox4", "mailbox4", "mailbox-4"}};
  // The same option name maps differently as a source and as a bin: "Cassette1" gives tray-1
  // versus cassette1, "Mailbox4" gives mailbox4 versus mailbox-4, and "2ndTray", starting with a
  // digit, gets an x- prefix in both.
  for (const Case& c : cases) {
    EXPECT_EQ(SourceKeyword(c.option), c.source) << c.option;
    EXPECT_EQ(BinKeyword(c.option), c.bin) << c.option;
  }
  int x = 0, y = 0;
  EXPECT_TRUE(ParseResolution("300x600dpi", x, y));
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 600);
  EXPECT_TRUE(ParseResolution("1200dpi", x, y));
  EXPECT_EQ(y, 1200);
  // Rejected: a number with no unit, the unit dpc, values 10 and 99999, and a leading x with no
  // first number.
  for (const char* bad : {"600", "600dpc", "10dpi", "99999dpi", "x600dpi"})
    EXPECT_FALSE(ParseResolution(bad, x, y)) << bad;
}

TEST(IppChoices, AJobsAttributesBecomeTheQueuesOptions) {
  const Capabilities caps = Laser();
  JobRequest job;
  job.media = "na_letter_8.5x11in";
  job.source = "tray-2";
  job.sides = "two-sided-short-edge";
  job.outputBin = "stacker-2";
  job.xdpi = job.ydpi = 300;
  job.staple = true;
  // Choices come in a fixed feature order; two-sided-short-edge maps through shortEdge to
  // DuplexTumble, and stacker-2 maps back to the option Stacker2.
  EXPECT_EQ(ChoicesFor(caps, job), (std::vector<PpdChoice>{{"PageSize", "Letter"},
                                                           {"InputSlot", "Tray2"},
                                                           {"Duplex", "DuplexTumble"},
                                                           {"OutputBin", "Stacker2"},
                                                           {"Resolution", "300dpi"},
                                                           {"StapleLocation", "UpperLeft"}}));
  // Nothing asked, or values the printer does not have: no choice, the queue's defaults apply.
  EXPECT_TRUE(ChoicesFor(caps, JobRequest{}).empty());
  JobRequest unknown;
  unknown.media = "iso_a3_297x420mm";
  unknown.source = "tray-9";
  unknown.punch = true;
  unknown.colorGiven = true;
  unknown.color = true;
  // An A3 size, tray-9, punching on a printer without punch options and colour on a printer
  // without colour each give no choice.
  EXPECT_TRUE(ChoicesFor(caps, unknown).empty());
  JobRequest oneSided;
  oneSided.sides = "one-sided";
  // One-sided does yield a choice, Duplex None, unlike attributes left unset.
  EXPECT_EQ(ChoicesFor(caps, oneSided), (std::vector<PpdChoice>{{"Duplex", "None"}}));
}

}  // namespace
}  // namespace vprint
