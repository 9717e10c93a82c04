// The PPD parser and option store, on small PPD files of our own.
#include "ppd/ppd.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.hpp"
#include "common/pool.hpp"
#include "ppd/ppdtokens.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::FixturePath;
using test::TempDir;

// Holds what one load gives back: the LoadPpdFile result and everything it wrote to standard
// error, ERROR lines as well as WARNING lines, so tests can compare the exact text.
struct Loaded {
  int result;
  std::string warnings;
};

// Standard error is captured only around LoadPpdFile. The loaded store stays in place for the
// test's lookups until TearDown releases it.
Loaded LoadPath(const std::string& path) {
  testing::internal::CaptureStderr();
  int result = LoadPpdFile(path.c_str());
  return {result, testing::internal::GetCapturedStderr()};
}

class PpdTest : public testing::Test {
 protected:
  // Releases the store after each test, so no test sees the groups and items of the one before.
  // Tests that load several times in a loop load again without releasing in between.
  void TearDown() override { ReleasePpdStore(); }

  // Writes the text as a PPD file after its *PPD-Adobe line and loads it.
  // Lines and entries below count from the text's own first line.
  Loaded LoadText(const std::string& text) {
    // Each call overwrites the same test.ppd in the test's own temporary directory.
    path_ = dir_ / "test.ppd";
    test::WriteFile(path_, "*PPD-Adobe: \"4.3\"\n" + text);
    offset_ = 1;
    return LoadPath(path_);
  }
  Loaded LoadFixture(const std::string& name) {
    // Fixtures carry their own *PPD-Adobe line, so with offset_ 0 every line and entry number is
    // the file's own.
    path_ = FixturePath("ppd/" + name);
    offset_ = 0;
    return LoadPath(path_);
  }
  // "WARNING: <file>[<line>]: <text>\n"
  std::string Warning(int line, const std::string& text) const {
    // For example, after LoadText, Warning(6, "x") gives "WARNING: <path>[7]: x\n", matching what
    // LoadPpdFile writes.
    return "WARNING: " + path_ + "[" + std::to_string(Line(line)) + "]: " + text + "\n";
  }
  int Line(int line) const { return line + offset_; }
  int32_t EntryCount() const { return PpdEntryCount() - offset_; }
  const PpdEntry& Entry(int i) const { return PpdEntryList()[i + offset_]; }

  TempDir dir_;
  std::string path_;
  int offset_ = 0;  // lines before the text of LoadText: its *PPD-Adobe line
};

// A missing keyword is recorded as a test failure, but the null pointer is still returned to the
// caller.
PpdItem* Item(const char* keyword) {
  PpdItem* item = FindPpdItem(keyword);
  EXPECT_NE(item, nullptr) << keyword;
  return item;
}

// A null option name becomes "", so the vector still lines up with the option positions.
std::vector<std::string> OptionNames(const PpdItem* item) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < item->OptionCnt; ++i)
    names.emplace_back(item->pOptions[i].pName ? item->pOptions[i].pName : "");
  return names;
}

std::vector<std::string> MemberNames(const PpdGroup* group) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < group->MemberCnt; ++i) names.emplace_back(group->pMembers[i]->pName);
  return names;
}

// Turns a null pointer into "(null)" so that EXPECT_EQ can compare it and an absent field stays
// distinct from an empty one.
std::string Str(const char* text) {
  return text == nullptr ? "(null)" : text;
}

TEST_F(PpdTest, TokenizerSplitsKeywordOptionTranslationAndValue) {
  struct Case {
    std::string_view line;
    PpdEntryType type;
    const char* keyword;
    const char* option;
    const char* translation;
    const char* value;
  };
  // These cases show the tokenizer's rules. Leading blanks of an unquoted value are dropped but
  // trailing ones are kept. An escaped quote stays as written. *End carries no value. The
  // JCLCloseUI value keeps its asterisk.
  const Case cases[] = {
      {"*OpenUI *PageSize/Page Size: PickOne", PpdEntryType::OpenUI, "OpenUI", "PageSize", "Page Size",
       "PickOne"},
      {"*DefaultPageSize: Letter", PpdEntryType::Default, "PageSize", nullptr, nullptr, "Letter"},
      {"*?PageSize: \"query\"", PpdEntryType::Query, "PageSize", nullptr, nullptr, "query"},
      {"*PageSize Letter/US Letter: \"<< >>\"", PpdEntryType::Plain, "PageSize", "Letter", "US Letter",
       "<< >>"},
      {"*Option_21 True/Installed: \"\"", PpdEntryType::Plain, "Option_21", "True", "Installed", ""},
      {"*XY-Option x.y/T: v", PpdEntryType::Plain, "XY-Option", "x.y", "T", "v"},
      {"*Foo: \"a\\\"b\"", PpdEntryType::Plain, "Foo", nullptr, nullptr, "a\\\"b"},
      {"*Foo:   unquoted value  ", PpdEntryType::Plain, "Foo", nullptr, nullptr, "unquoted value  "},
      {"*End", PpdEntryType::End, "End", nullptr, nullptr, nullptr},
      {"*JCLCloseUI: *JCLFoo", PpdEntryType::JCLCloseUI, "JCLCloseUI", nullptr, nullptr, "*JCLFoo"},
  };
  for (const Case& c : cases) {
    // A feature opened on the last line is a file cut short: refused, but
    // its line is tokenized all the same.
    const bool opens = c.type == PpdEntryType::OpenUI || c.type == PpdEntryType::JCLOpenUI;
    // A lone OpenUI line leaves the file ending inside a feature, so that load gives kPpdFaulty.
    // Every other single line loads.
    ASSERT_EQ(LoadText(std::string(c.line) + "\n").result, opens ? kPpdFaulty : kPpdLoaded) << c.line;
    // One text line yields exactly one entry once the *PPD-Adobe entry is hidden.
    ASSERT_EQ(EntryCount(), 1) << c.line;
    const PpdEntry& entry = Entry(0);
    EXPECT_EQ(entry.EntryType, c.type) << c.line;
    EXPECT_EQ(Str(entry.pKeyword), Str(c.keyword)) << c.line;
    EXPECT_EQ(Str(entry.pOptionKey), Str(c.option)) << c.line;
    EXPECT_EQ(Str(entry.pTranslation), Str(c.translation)) << c.line;
    EXPECT_EQ(Str(entry.pValue), Str(c.value)) << c.line;
    EXPECT_EQ(entry.LineNo, Line(1));
  }
}

// The load refuses a file holding a NUL byte; the tokenizer itself still
// reads one inside a keyword as the end of the keyword's text.
TEST_F(PpdTest, TokenizerEndsAKeywordAtANulByte) {
  struct Case {
    std::string_view line;
    PpdEntryType type;
    const char* keyword;
    const char* option;
  };
  const Case cases[] = {
      {std::string_view("*End\0x: v\n", 10), PpdEntryType::End, "End", nullptr},
      {std::string_view("*Foo\0x Bar: v\n", 14), PpdEntryType::Plain, "Foo", "Bar"},
  };
  for (const Case& c : cases) {
    std::string data(c.line);
    // PpdEntrySlots sizes the entry array from the raw bytes before TokenizePpd fills it.
    std::vector<PpdEntry> entries(static_cast<size_t>(PpdEntrySlots(data.data(), static_cast<int64_t>(data.size()))));
    ASSERT_EQ(TokenizePpd(data.data(), static_cast<int64_t>(data.size()), entries.data()), 1);
    EXPECT_EQ(entries[0].EntryType, c.type);
    EXPECT_EQ(Str(entries[0].pKeyword), Str(c.keyword));
    EXPECT_EQ(Str(entries[0].pOptionKey), Str(c.option));
    // The value after the colon is still read, even though the keyword's text stopped at the NUL.
    EXPECT_EQ(Str(entries[0].pValue), "v");
  }
}

TEST_F(PpdTest, CommentsAndMultiLineValuesCountLinesWithoutMakingEntries) {
  Loaded loaded = LoadText(
      "*% first comment\n"
      "*% escaped \\\n"
      "line feed inside the comment\n"
      "*Foo: \"a\n"
      "b\"\n"
      "   stray/text without keyword: x\n"
      "*OrderDependency: 10 AnySetup *Foo\n"
      "*Last: \"no line feed\"");
  EXPECT_EQ(loaded.result, kPpdLoaded);
  // Only *Foo and *OrderDependency make entries. *Last has no closing line feed, and the stray
  // line makes none.
  ASSERT_EQ(EntryCount(), 2);
  EXPECT_EQ(Str(Entry(0).pValue), "a\nb");
  // The escaped line feed inside the second comment is not counted as a line, so *Foo on the
  // text's fourth line is numbered Line(3). The line feed inside Foo's value is counted, which
  // puts OrderDependency at Line(6).
  EXPECT_EQ(Entry(0).LineNo, Line(3));
  EXPECT_EQ(Entry(1).pTranslation, nullptr);  // the stray line left nothing behind
  EXPECT_EQ(loaded.warnings, Warning(6, "missing OpenUI for OrderDependency"));
  EXPECT_EQ(GetPpdValue("Last"), nullptr);
  EXPECT_STREQ(GetPpdValue("Foo"), "a\nb");
}

TEST_F(PpdTest, TranslationsPassOverEscapedBytesAndCountTheirLineFeeds) {
  Loaded loaded = LoadText(
      "*Foo Opt/a\\:b\n"
      "c: x\n"
      "*Bar X/esc\\\n"
      "aped: y\n"
      "*Baz: z\n");
  EXPECT_EQ(loaded.result, kPpdLoaded);
  ASSERT_EQ(EntryCount(), 3);
  const PpdEntry* entries = PpdEntryList() + offset_;
  // The escaped colon does not end the translation, and the line feed after it carries the
  // translation onto the next line.
  EXPECT_EQ(Str(entries[0].pTranslation), "a\\:b\nc");
  EXPECT_EQ(Str(entries[0].pValue), "x");
  EXPECT_EQ(Str(entries[1].pTranslation), "esc\\\naped");
  EXPECT_EQ(Str(entries[1].pValue), "y");
  EXPECT_EQ(entries[1].LineNo, Line(3));
  EXPECT_EQ(entries[2].LineNo, Line(5));
}

TEST_F(PpdTest, BuildsGroupsFeaturesOptionsAndDefaults) {
  ASSERT_EQ(LoadFixture("basic.ppd").result, kPpdLoaded);
  ASSERT_NE(pMainGroup, nullptr);
  EXPECT_STREQ(pMainGroup->pLabel, "Main Selections");
  EXPECT_EQ(MemberNames(pMainGroup),
            (std::vector<std::string>{"General", "InstallableOptions", "InputSlot", "Banner"}));
  auto* general = static_cast<PpdGroup*>(pMainGroup->pMembers[0]);
  EXPECT_EQ(general->Kind, PpdKind::Group);
  EXPECT_EQ(MemberNames(general), (std::vector<std::string>{"PageSize", "Duplex", "Collate"}));
  EXPECT_STREQ(pMainGroup->pMembers[1]->pLabel, "Installable Options");

  PpdItem* pageSize = Item("PageSize");
  EXPECT_EQ(pageSize->Kind, PpdKind::PickOne);
  EXPECT_STREQ(pageSize->pLabel, "Page Size");
  EXPECT_STREQ(pageSize->pUiType, "PickOne");
  EXPECT_EQ(OptionNames(pageSize), (std::vector<std::string>{"Letter", "A4", "Legal"}));
  EXPECT_STREQ(pageSize->pOptions[0].pLabel, "US Letter");
  EXPECT_STREQ(pageSize->pOptions[2].pLabel, "Legal");  // no translation: the keyword
  EXPECT_EQ(pageSize->pOptions[0].Kind, PpdKind::Option);
  EXPECT_STREQ(pageSize->pOptions[1].pCode, "<< /PageSize [595 842] >> setpagedevice");
  EXPECT_STREQ(pageSize->pDefault, "A4");  // the line before the OpenUI was lost
  // DefaultPos is 1-based: A4 is the second of Letter, A4, Legal.
  EXPECT_EQ(pageSize->DefaultPos, 2);
  EXPECT_EQ(pageSize->Order, 30);
  EXPECT_STREQ(pageSize->pQuery, "save");
  EXPECT_EQ(Item("InputSlot")->DefaultPos, 2);
  EXPECT_EQ(Item("Banner")->Kind, PpdKind::Text);
  EXPECT_EQ(Item("Banner")->OptionCnt, 0);

  EXPECT_STREQ(GetPpdValue("ModelName"), "Test Laser 1");
  EXPECT_EQ(Item("ModelName")->OptionCnt, 2);
  EXPECT_EQ(Item("ModelName")->Kind, PpdKind::PlainKeyword);
  EXPECT_EQ(Item("ModelName")->pOptions[0].Kind, PpdKind::PickOne);
  EXPECT_EQ(GetPpdValue("LastLine"), nullptr);   // no line feed, no entry
  EXPECT_EQ(GetPpdValue("modelname"), nullptr);  // keys compare exactly
  EXPECT_EQ(GetPpdValue("Nothing"), nullptr);
}

TEST_F(PpdTest, BooleanWithTrueFirstIsSwapped) {
  ASSERT_EQ(LoadFixture("basic.ppd").result, kPpdLoaded);
  PpdItem* collate = Item("Collate");  // True listed first
  // After the swap False is always position 1, and each option's code moves with it, as Collate's
  // True code at index 1 shows.
  EXPECT_EQ(OptionNames(collate), (std::vector<std::string>{"False", "True"}));
  EXPECT_STREQ(collate->pOptions[1].pCode, "<< /Collate true >> setpagedevice");
  EXPECT_EQ(collate->DefaultPos, 1);
  PpdItem* finisher = Item("Option_21");  // False listed first
  EXPECT_EQ(OptionNames(finisher), (std::vector<std::string>{"False", "True"}));
}

TEST_F(PpdTest, StoresConstraintsOfEveryKindAndWarnsAboutTheRest) {
  Loaded loaded = LoadFixture("basic.ppd");
  ASSERT_EQ(loaded.result, kPpdLoaded);
  EXPECT_EQ(loaded.warnings,
            Warning(51, "missing keyword") + Warning(52, "referenced undefined symbol Missing") +
                Warning(53, "referenced undefined symbol Missing") + Warning(54, "undefined option Tabloid") +
                Warning(55, "undefined option Sideways"));
  struct Expected {
    PpdRecord* owner;
    // "(null)" as the option means the constraint names a whole feature, not one of its options.
    std::vector<std::string> constraints;  // "Keyword Option"
  };
  PpdItem* pageSize = Item("PageSize");
  // A constraint's owner can be an option, a feature or a group.
  const Expected expected[] = {
      {FindPpdOption(pageSize, "Legal"), {"InputSlot Envelope"}},
      {Item("Duplex"), {"InputSlot Envelope", "PageSize Legal"}},  // file order
      {FindPpdOption(Item("Option_21"), "False"), {"Collate (null)"}},
      {FindPpdRecord("InstallableOptions"), {"Duplex DuplexNoTumble"}},
      {Item("NickName"), {"PageSize (null)"}},
      {Item("Banner"), {}},  // a Text feature takes no constraints
      {FindPpdOption(pageSize, "Letter"), {}},
      {pageSize, {}},
  };
  for (const Expected& e : expected) {
    ASSERT_NE(e.owner, nullptr);
    std::vector<std::string> got;
    for (int32_t i = 0; i < e.owner->ConstraintCnt; ++i) {
      const PpdConstraint& c = e.owner->pConstraints[i];
      got.push_back(Str(c.pKeyword) + " " + Str(c.pOptionKey));
      // Each stored constraint points at the record that its keyword names.
      EXPECT_EQ(c.pItem, FindPpdRecord(c.pKeyword));
    }
    EXPECT_EQ(got, e.constraints) << e.owner->pName;
  }
}

// Constraint lines that repeat keywords and options: an option word is
// looked up in the feature its line names, never in another feature that
// has an option of that name, and an absent keyword stays absent.
TEST_F(PpdTest, RepeatedConstraintWordsResolveInTheirOwnFeature) {
  Loaded loaded = LoadText(
      "*OpenUI *A: PickOne\n"
      "*A x: \"\"\n"
      "*A xy: \"\"\n"
      "*CloseUI: *A\n"
      "*OpenUI *B: PickOne\n"
      "*B y: \"\"\n"
      "*CloseUI: *B\n"
      "*UIConstraints: *A x *B y\n"
      "*UIConstraints: *B y *A x\n"
      "*UIConstraints: *B x *A xy\n"
      "*UIConstraints: *A xy *B x\n"
      "*UIConstraints: *Bz y *A x\n"
      "*UIConstraints: *A x *Bz\n"
      "*UIConstraints: *A x *B xy\n"
      "*UIConstraints: *A xy *B y\n");
  ASSERT_EQ(loaded.result, kPpdLoaded);
  EXPECT_EQ(loaded.warnings, Warning(10, "undefined option x") + Warning(11, "undefined option x") +
                                 Warning(12, "referenced undefined symbol Bz") +
                                 Warning(13, "referenced undefined symbol Bz") +
                                 Warning(14, "undefined option xy"));
  const PpdOption* ax = FindPpdOption(Item("A"), "x");
  const PpdOption* axy = FindPpdOption(Item("A"), "xy");
  const PpdOption* by = FindPpdOption(Item("B"), "y");
  ASSERT_TRUE(ax != nullptr && axy != nullptr && by != nullptr);
  ASSERT_EQ(ax->ConstraintCnt, 1);
  EXPECT_STREQ(ax->pConstraints[0].pOptionKey, "y");
  ASSERT_EQ(by->ConstraintCnt, 1);
  EXPECT_STREQ(by->pConstraints[0].pOptionKey, "x");
  ASSERT_EQ(axy->ConstraintCnt, 1);
  EXPECT_STREQ(axy->pConstraints[0].pKeyword, "B");
  EXPECT_STREQ(axy->pConstraints[0].pOptionKey, "y");
}

// A warning longer than the runtime's line buffer is cut where the
// runtime's own reports are cut.
TEST_F(PpdTest, OverlongWarningIsCutToTheRuntimesLineSize) {
  // The unknown symbol alone is longer than kLineSize, so its warning cannot fit.
  const std::string symbol(kLineSize + 100, 'x');
  Loaded loaded = LoadText("*UIConstraints: *" + symbol + " *B\n");
  ASSERT_EQ(loaded.result, kPpdLoaded);
  std::string message = path_ + "[" + std::to_string(Line(1)) + "]: referenced undefined symbol " + symbol;
  // The cut applies to the text after "WARNING: ": kLineSize - 1 characters are kept, followed by
  // the line feed.
  message.resize(kLineSize - 1);
  EXPECT_EQ(loaded.warnings, "WARNING: " + message + "\n");
}

TEST_F(PpdTest, CrLfFileParsesLikeLfFile) {
  Loaded loaded = LoadFixture("crlf.ppd");
  ASSERT_EQ(loaded.result, kPpdLoaded);
  EXPECT_EQ(loaded.warnings, "");
  PpdItem* pageSize = Item("PageSize");
  EXPECT_EQ(OptionNames(pageSize), (std::vector<std::string>{"Letter", "A4"}));
  // The UI type PickOne is still recognized here, since the feature gets both options.
  EXPECT_STREQ(pageSize->pUiType, "PickOne\r");  // kept as written, but its first word is known
  // A default ending in \r still matches A4, giving position 2.
  EXPECT_EQ(pageSize->DefaultPos, 2);
  EXPECT_STREQ(pageSize->pOptions[0].pCode, "<< /PageSize [612 792] >>\r\nsetpagedevice");
  // An unquoted value keeps its \r, while the quoted ModelName value does not.
  EXPECT_STREQ(GetPpdValue("Unquoted"), "plain value\r");
  EXPECT_STREQ(GetPpdValue("ModelName"), "CR LF");
  EXPECT_EQ(MemberNames(pMainGroup), (std::vector<std::string>{"PageSize", "Extra"}));
  PpdOption* a4 = FindPpdOption(pageSize, "A4");
  ASSERT_EQ(a4->ConstraintCnt, 1);
  EXPECT_STREQ(a4->pConstraints[0].pOptionKey, "Letter");
  // Line numbers: the comment counts, and the line after the two-line value is 8.
  EXPECT_EQ(Entry(5).LineNo, Line(8));
  EXPECT_STREQ(Entry(5).pOptionKey, "A4");
}

TEST_F(PpdTest, OnlyAFeaturesOwnLinesAreItsOptions) {
  // Only lines whose keyword equals the open feature's keyword become its options. Other lines
  // inside the feature are stored under their own keywords.
  ASSERT_EQ(LoadFixture("mended.ppd").result, kPpdLoaded);
  PpdItem* tray = Item("VdOption_Tray2");
  EXPECT_EQ(tray->Kind, PpdKind::Boolean);
  EXPECT_EQ(OptionNames(tray), (std::vector<std::string>{"False", "True"}));
  EXPECT_EQ(tray->DefaultPos, 2);
  PpdItem* rip = Item("RIPostScript");
  EXPECT_EQ(OptionNames(rip), (std::vector<std::string>{"Fast", "Fine"}));
  EXPECT_EQ(rip->Order, 20);
  EXPECT_EQ(OptionNames(Item("DV_DPI")), (std::vector<std::string>{"600", "1200"}));
  // The foreign lines inside the feature are plain keyword values.
  EXPECT_STREQ(GetPpdValue("RipGenOption"), "enum CmdLine A");
  EXPECT_EQ(Item("RipGenOption")->OptionCnt, 2);
  EXPECT_STREQ(GetPpdValue("RipGenOptionSetting"), "-dFast");
  PpdOption* dpi1200 = FindPpdOption(Item("DV_DPI"), "1200");
  ASSERT_EQ(dpi1200->ConstraintCnt, 1);
  EXPECT_STREQ(dpi1200->pConstraints[0].pKeyword, "VdOption_Tray2");
}

// The file ends inside the feature Zeta: it is refused as cut short, after
// it was read as far as it goes.
TEST_F(PpdTest, UnbalancedGroupsAndFeaturesWarnAndKeepWhatWasRead) {
  Loaded loaded = LoadFixture("groups.ppd");
  ASSERT_EQ(loaded.result, kPpdFaulty);
  // The ERROR for the unclosed feature comes after every warning. Its line number, 27, is the line
  // where the feature was opened.
  EXPECT_EQ(loaded.warnings,
            Warning(9, "missing CloseGroup or CloseSubGroup for Outer") +
                Warning(14, "missing CloseGroup or CloseSubGroup for Outer") +
                Warning(16, "undefined UI type Gamma") + Warning(18, "missing CloseUI for Gamma") +
                Warning(20, "missing OpenUI for Delta") + Warning(21, "missing OpenUI for OrderDependency") +
                Warning(23, "missing CloseGroup or CloseSubGroup for MainSelections") + "ERROR: " + path_ +
                "[27]: the file ends inside the feature opened here (no *CloseUI)\n");
  EXPECT_EQ(MemberNames(pMainGroup), (std::vector<std::string>{"Outer", "ABC", "Epsilon", "Unclosed"}));
  auto* outer = static_cast<PpdGroup*>(pMainGroup->pMembers[0]);
  EXPECT_EQ(MemberNames(outer), (std::vector<std::string>{"FirstSub", "SecondSub"}));
  EXPECT_EQ(MemberNames(static_cast<PpdGroup*>(outer->pMembers[1])), (std::vector<std::string>{"Beta"}));
  auto* abc = static_cast<PpdGroup*>(pMainGroup->pMembers[1]);
  EXPECT_STREQ(abc->pLabel, "A B C");
  EXPECT_EQ(Item("Gamma")->Kind, PpdKind::PickOne);
  EXPECT_EQ(OptionNames(Item("Gamma")), (std::vector<std::string>{"One"}));
  EXPECT_EQ(OptionNames(Item("Delta")), (std::vector<std::string>{"One"}));
  EXPECT_EQ(Item("Delta")->Order, 0);
  EXPECT_EQ(OptionNames(Item("Zeta")), (std::vector<std::string>{"One"}));  // never closed
  EXPECT_EQ(static_cast<PpdGroup*>(pMainGroup->pMembers[3])->MemberCnt, 1);
}

TEST_F(PpdTest, DefaultsInsideAndOutsideFeatures) {
  struct Case {
    const char* text;
    const char* feature;
    int defaultPos;
  };
  // Expected defaults, case by case. A Default line before the OpenUI is lost (position 1) unless
  // the keyword appeared earlier. A Default line after CloseUI counts. DefaultOther inside F still
  // sets F to C. An unknown Z falls back to 1. "C\r" matches C.
  const Case cases[] = {
      {"*DefaultF: C\n*OpenUI *F: PickOne\n*F A: \"\"\n*F C: \"\"\n*CloseUI: *F\n", "F", 1},  // lost
      {"*F Plain: \"\"\n*DefaultF: C\n*OpenUI *F: PickOne\n*F A: \"\"\n*F C: \"\"\n*CloseUI: *F\n", "F", 2},
      {"*OpenUI *F: PickOne\n*F A: \"\"\n*F C: \"\"\n*CloseUI: *F\n*DefaultF: C\n", "F", 2},
      {"*OpenUI *F: PickOne\n*DefaultOther: C\n*F A: \"\"\n*F C: \"\"\n*CloseUI: *F\n", "F", 2},
      {"*OpenUI *F: PickOne\n*DefaultF: Z\n*F A: \"\"\n*F C: \"\"\n*CloseUI: *F\n", "F", 1},
      {"*OpenUI *F: PickOne\n*DefaultF: C\r\n*F A: \"\"\n*F C: \"\"\n*CloseUI: *F\n", "F", 2},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(LoadText(c.text).result, kPpdLoaded) << c.text;
    EXPECT_EQ(Item(c.feature)->DefaultPos, c.defaultPos) << c.text;
    // No Default line ever adds an option.
    EXPECT_EQ(OptionNames(Item(c.feature)), (std::vector<std::string>{"A", "C"})) << c.text;
  }
}

TEST_F(PpdTest, OptionLinesWithoutNameOrValueWarn) {
  Loaded loaded = LoadText(
      "*OpenUI *Foo: PickOne\n"
      "*Foo: \"no option keyword\"\n"
      "*Foo Bar\n"
      "*Foo Good: \"g\"\n"
      "*CloseUI: *Foo\n");
  EXPECT_EQ(loaded.result, kPpdLoaded);
  // A line with no option keyword and a line with no colon both warn, and neither becomes an
  // option.
  EXPECT_EQ(loaded.warnings, Warning(2, "missing option name") + Warning(3, "missing option value"));
  EXPECT_EQ(OptionNames(Item("Foo")), (std::vector<std::string>{"Good"}));
}

TEST_F(PpdTest, ResultsForMissingAndFaultyFiles) {
  Loaded missing = LoadPath(dir_ / "absent.ppd");
  EXPECT_EQ(missing.result, kPpdCannotOpen);
  // An open failure reports the path with no line number and returns its own result,
  // kPpdCannotOpen.
  EXPECT_EQ(missing.warnings, "ERROR: couldn't open " + (dir_ / "absent.ppd") + "\n");
  for (const char* faulty :
       {"*OpenUI *Foo\n*CloseUI: *Foo\n", "*OpenUI: PickOne\n*CloseUI: *Foo\n", "*JCLOpenUI/Label: PickOne\n"}) {
    Loaded loaded = LoadText(faulty);
    EXPECT_EQ(loaded.result, kPpdFaulty) << faulty;
    EXPECT_EQ(loaded.warnings, "") << faulty;
  }
}

// Files that are no PPD, or that were cut short, are refused with the file
// and the line where that shows, whether warnings are shown or counted.
TEST_F(PpdTest, NonPpdAndCutFilesAreRefusedWithFileAndLine) {
  struct Case {
    std::string text;
    int line;
    const char* why;
  };
  const Case cases[] = {
      {"", 1, "the file is empty, not a PPD file"},
      {"*PPD-Adobe: \"4.3\"\n*A: 1\n\x7f" "ELF" + std::string(2, '\0') + "\n", 3,
       "a NUL byte: binary data, not a PPD file"},
      {"%!PS-Adobe-3.0\n*PPD-Adobe: \"4.3\"\n", 1, "the first line is not *PPD-Adobe: not a PPD file"},
      {"\n*PPD-Adobe: \"4.3\"\n", 1, "the first line is not *PPD-Adobe: not a PPD file"},
      {"*PPD-Adobe: \"4.3\"\n*OpenUI *A: PickOne\n*A X: \"(x)\n pop\n", 3,
       "the file ends inside the quoted value that starts here"},
      {"*PPD-Adobe: \"4.3\"\n*OpenUI *A: PickOne\n*A X: \"x\"\n*CloseUI: *A\n*OpenUI *B: PickOne\n*B Y: \"y\"\n", 5,
       "the file ends inside the feature opened here (no *CloseUI)"},
  };
  // Quiet mode silences warnings, yet each ERROR is still written.
  SetPpdWarningsQuiet(true);
  for (const Case& c : cases) {
    path_ = dir_ / "bad.ppd";
    test::WriteFile(path_, c.text);
    Loaded loaded = LoadPath(path_);
    EXPECT_EQ(loaded.result, kPpdFaulty) << c.why;
    EXPECT_EQ(loaded.warnings, "ERROR: " + path_ + "[" + std::to_string(c.line) + "]: " + c.why + "\n");
  }
  // The quiet flag is not reset by TearDown, so later tests rely on this line to see their
  // warnings again.
  SetPpdWarningsQuiet(false);
}

TEST_F(PpdTest, CollectionLimitsAndDeepNestingStayBounded) {
  std::string text = "*OpenUI *Big: PickOne\n";
  for (int i = 0; i < 1002; ++i) text += "*Big O" + std::to_string(i) + ": \"\"\n";
  text += "*CloseUI: *Big\n";
  // 200000 OpenGroup lines that never close nest each group in the last one, 200000 levels deep.
  for (int i = 0; i < 200000; ++i) text += "*OpenGroup: G\n";
  Loaded loaded = LoadText(text);
  ASSERT_EQ(loaded.result, kPpdLoaded);
  EXPECT_EQ(Item("Big")->OptionCnt, 1000);
  // Only the start of the warnings is compared, since more text can follow the first over-limit
  // warning.
  EXPECT_EQ(loaded.warnings.substr(0, Warning(1002, "too many options for Big").size()),
            Warning(1002, "too many options for Big"));
  const PpdGroup* group = pMainGroup;
  int depth = 0;
  // Walks down through the last member of each group without recursion.
  while (group->MemberCnt > 0 && group->pMembers[group->MemberCnt - 1]->Kind == PpdKind::Group) {
    group = static_cast<const PpdGroup*>(group->pMembers[group->MemberCnt - 1]);
    ++depth;
  }
  EXPECT_EQ(depth, 200000);
  // State set on the root must reach both the feature Big and the deepest group.
  SetPpdItemState(pMainGroup, 1);
  EXPECT_EQ(Item("Big")->State, 1);
  EXPECT_EQ(group->State, 1);
}

TEST_F(PpdTest, LookupsAndStateAndLabels) {
  ASSERT_EQ(LoadFixture("basic.ppd").result, kPpdLoaded);
  PpdItem* pageSize = Item("PageSize");
  // Positions are 1-based and names compare case-sensitively. 0 means no match, and a Text feature
  // with no options always gives 0.
  EXPECT_EQ(GetPpdOptionPos(pageSize, "Legal"), 3);
  EXPECT_EQ(GetPpdOptionPos(pageSize, "legal"), 0);
  EXPECT_EQ(GetPpdOptionPos(Item("Banner"), "Legal"), 0);
  EXPECT_EQ(FindPpdOption(nullptr, "Legal"), nullptr);

  PoolStr list(GenOptionListStr(pageSize, "_"));
  // Each label gets the prefix, labels are joined with commas, and commas and parentheses inside a
  // label are escaped with a backslash, as in the A4 label. A feature with no options gives null.
  EXPECT_STREQ(list.get(), "_US Letter,_A4 \\(210\\, 297\\),_Legal");
  EXPECT_EQ(GenOptionListStr(Item("Banner"), "_"), nullptr);

  // Setting state on the first group reaches every feature inside it, but not InputSlot, which
  // lies outside it.
  SetPpdItemState(pMainGroup->pMembers[0], 1);
  EXPECT_EQ(pageSize->State, 1);
  EXPECT_EQ(Item("Collate")->State, 1);
  EXPECT_EQ(Item("InputSlot")->State, 0);
  // A null record is accepted.
  SetPpdItemState(nullptr, 1);

  struct LabelCase {
    const char* name;
    const char* label;
  };
  // A space goes before each capital except the first, so "ABC" becomes "A B C". Other names,
  // including an empty one, stay as they are.
  for (const LabelCase& c :
       {LabelCase{"ABC", "A B C"}, LabelCase{"InstallableOptions", "Installable Options"},
        LabelCase{"lower", "lower"}, LabelCase{"", ""}}) {
    PoolStr label(GenGroupLabel(c.name));
    EXPECT_STREQ(label.get(), c.label);
  }
}

TEST_F(PpdTest, OptionListKeepsExistingEscapes) {
  ASSERT_EQ(LoadText("*OpenUI *F: PickOne\n*F a/A,B: \"\"\n*F c/C(D): \"\"\n*F e/x\\,y: \"\"\n*CloseUI: *F\n")
                .result,
            kPpdLoaded);
  PoolStr list(GenOptionListStr(Item("F"), "_"));
  // The bare comma in A,B and the parentheses in C(D) are escaped, while the comma already escaped
  // in x\,y keeps its single backslash.
  EXPECT_STREQ(list.get(), "_A\\,B,_C\\(D\\),_x\\,y");
}

}  // namespace
}  // namespace vprint
