// The option store on shapes that printer makers' files have and small
// files of our own lack: a group and a feature of one name, a feature
// opened twice, job-control features, hex substrings and labels in the
// file's own encoding, and the warnings kept as a list.
#include <gtest/gtest.h>

#include <string>

#include "common/pool.hpp"
#include "ppd/ppd.hpp"
#include "ppd/ppdtext.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::FixturePath;

class PpdMakersTest : public testing::Test {
 protected:
  void TearDown() override {
    ReleasePpdStore();
    SetPpdDisplayCharset(nullptr);
  }
  // Loads a fixture; its warnings as written on standard error.
  std::string Load(const std::string& name) {
    path_ = FixturePath("ppd/" + name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadPpdFile(path_.c_str()), kPpdLoaded);
    return testing::internal::GetCapturedStderr();
  }
  std::string path_;
};

const PpdGroup* MemberGroup(const PpdGroup* group, const char* name) {
  for (int32_t i = 0; i < group->MemberCnt; ++i) {
    const PpdRecord* member = group->pMembers[i];
    if (member->Kind == PpdKind::Group && std::string(member->pName) == name)
      return static_cast<const PpdGroup*>(member);
  }
  return nullptr;
}

TEST_F(PpdMakersTest, ConstraintLinesFindTheFeatureThatSharesItsGroupsName) {
  EXPECT_EQ(Load("groupfeature.ppd"), "") << "no undefined option or symbol";
  const PpdItem* finishing = FindPpdItem("Finishing");
  ASSERT_NE(finishing, nullptr);
  EXPECT_EQ(finishing->Kind, PpdKind::PickOne);
  // The group keeps its place in the tree and holds the feature.
  const PpdGroup* group = MemberGroup(pMainGroup, "Finishing");
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->MemberCnt, 2);
  EXPECT_EQ(group->pMembers[0], finishing);
  // Both constraint lines are stored, each on its option.
  const PpdOption* rotate = FindPpdOption(finishing, "RotGr");
  ASSERT_NE(rotate, nullptr);
  ASSERT_EQ(rotate->ConstraintCnt, 1);
  EXPECT_STREQ(rotate->pConstraints[0].pKeyword, "Staple");
  EXPECT_STREQ(rotate->pConstraints[0].pOptionKey, "Corner");
  const PpdOption* corner = FindPpdOption(FindPpdItem("Staple"), "Corner");
  ASSERT_NE(corner, nullptr);
  ASSERT_EQ(corner->ConstraintCnt, 1);
  EXPECT_EQ(corner->pConstraints[0].pItem, finishing);
}

TEST_F(PpdMakersTest, AFeatureOpenedTwiceIsWarnedAndKeptOnce) {
  const std::string warnings = Load("openedtwice.ppd");
  EXPECT_EQ(warnings, "WARNING: " + path_ + "[9]: Duplex opened again; the first one is kept\n");
  ASSERT_EQ(pMainGroup->MemberCnt, 1);
  const PpdItem* duplex = FindPpdItem("Duplex");
  EXPECT_EQ(pMainGroup->pMembers[0], duplex);
  ASSERT_EQ(duplex->OptionCnt, 2);
  EXPECT_STREQ(duplex->pOptions[1].pName, "DuplexNoTumble");
  EXPECT_STREQ(duplex->pLabel, "Two-Sided");
  EXPECT_EQ(duplex->Order, 40);
  EXPECT_EQ(duplex->DefaultPos, 1);
}

TEST_F(PpdMakersTest, JobControlFeaturesAreMarked) {
  Load("jcl.ppd");
  EXPECT_EQ(FindPpdItem("JCLResolution")->flJcl, 1);
  EXPECT_EQ(FindPpdItem("JCLHalftone")->flJcl, 1);
  EXPECT_EQ(FindPpdItem("Duplex")->flJcl, 0);
  EXPECT_EQ(DecodePpdHex(GetPpdValue("JCLBegin")), "\x1b%-12345X@PJL JOB\n");
}

TEST_F(PpdMakersTest, WarningsAreKeptAsAListAndQuietLoadsWriteNone) {
  SetPpdWarningsQuiet(true);
  const std::string written = Load("openedtwice.ppd");
  SetPpdWarningsQuiet(false);
  EXPECT_EQ(written, "");
  ASSERT_EQ(PpdWarnings().size(), 1u);
  EXPECT_EQ(PpdWarnings()[0], path_ + "[9]: Duplex opened again; the first one is kept");
  Load("groupfeature.ppd");
  EXPECT_TRUE(PpdWarnings().empty()) << "a load forgets the warnings of the one before";
}

TEST(PpdTextTest, HexSubstringsDecode) {
  struct Case {
    const char* in;
    std::string out;
  };
  const Case cases[] = {
      {"<1B>%-12345X", "\x1b%-12345X"},
      {"a<41 42\n43>b", "aABCb"},
      {"<e4>", "\xe4"},
      {"<4>", "<4>"},     // an odd digit count is kept as written
      {"<4G>", "<4G>"},   // so is a substring with another character
      {"x<41", "x<41"},   // and one that never closes
      {"<<41>>", "<A>"},  // the first "<" starts nothing well-formed
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodePpdHex(c.in), c.out) << c.in;
  EXPECT_EQ(DecodePpdHex(nullptr), "");
}

TEST_F(PpdMakersTest, LabelsAreShownInTheTerminalsEncoding) {
  SetPpdDisplayCharset("UTF-8");
  Load("jcl.ppd");  // ISOLatin1
  EXPECT_EQ(PpdDisplayText(FindPpdItem("JCLResolution")->pLabel), "Aufl\xc3\xb6sung");
  PoolPtr<char> choices(GenDisplayOptionListStr(FindPpdItem("Duplex"), "_"));
  EXPECT_STREQ(choices.get(), "_Aus,_L\xc3\xa4ngs");
  PoolPtr<char> raw(GenOptionListStr(FindPpdItem("Duplex"), "_"));
  EXPECT_STREQ(raw.get(), "_Aus,_L<E4>ngs") << "the store keeps the file's bytes";

  Load("shiftjis.ppd");  // JIS83-RKSJ
  EXPECT_EQ(PpdDisplayText(FindPpdItem("Duplex")->pLabel), "\xe4\xb8\xa1\xe9\x9d\xa2");
  SetPpdDisplayCharset("ISO-8859-1");
  EXPECT_EQ(PpdDisplayText(FindPpdItem("Duplex")->pLabel), "??") << "what the terminal cannot show";
  EXPECT_EQ(IconvNameOfPpdEncoding("WindowsANSI"), "CP1252");
  EXPECT_EQ(IconvNameOfPpdEncoding("Klingon"), "");
}

}  // namespace
}  // namespace vprint
