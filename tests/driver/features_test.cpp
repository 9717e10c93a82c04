// The feature menus: how the menus and the feature table are built from a
// PPD file, how constraints follow the choices in the menus and the option
// store, and what the print action hands to the job writer.
#include "driver/features.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver/jobwriter.hpp"
#include "driver/runstate.hpp"
#include "driver/textoptions.hpp"
#include "menu/help.hpp"
#include "menu/menu.hpp"
#include "ppd/ppd.hpp"
#include "spool/printers.hpp"
#include "spool/request.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::TempDir;

// Every test starts from menus built for a text document from the menupath fixture. TearDown
// closes any open job stream and resets the menus, the PPD store, the front-end, printer and
// copy-count state, because all of them are shared globals that the next test would otherwise
// inherit.
class FeatureMenusTest : public testing::Test {
 protected:
  void SetUp() override { Load(test::FixturePath("menupath/menus.ppd")); }
  void TearDown() override {
    if (JobWriter().pPrintOut != nullptr) std::fclose(JobWriter().pPrintOut);
    JobWriter().pPrintOut = nullptr;
    ResetFeatureMenus();
    ReleasePpdStore();
    ResetFrontEndState();
    ResetPrinterState();
    Request().CopyCnt = 1;
    Request().flLpdCopyCnt = 0;
  }

  // Old menus are reset before loading, and stderr is swallowed so parser warnings stay out of the
  // output. The document type is set before InitMainMenu because the File Type entry and the text
  // options menu depend on it.
  void Load(const std::string& ppd, DocumentType type = DocumentType::Text) {
    ResetFeatureMenus();
    testing::internal::CaptureStderr();
    ASSERT_EQ(LoadPpdFile(ppd.c_str()), kPpdLoaded);
    testing::internal::GetCapturedStderr();
    InitJobParams(&JobWriter().job_params);
    JobWriter().job_params.Type = type;
    SetPrinterQueue("lab");
    Request().pJobName.reset(SaveStr("%s", "/home/ann/report.txt"));
    InitMainMenu(&MainMenu);
  }

  // The menu entry of a PPD keyword.
  static TextMenuItem& Entry(const char* keyword) {
    // pFeature links a PPD keyword to its entry in the feature table, which knows its menu and
    // index; a keyword with no entry, such as PageRegion, has null here.
    const Feature* feature = FindPpdItem(keyword)->pFeature;
    return feature->pMenu->pItems[feature->ItemIndex];
  }
  // Selects a choice as the menu engine does, then runs the entry's action.
  static void Choose(const char* keyword, int32_t position) {
    TextMenuItem& entry = Entry(keyword);
    // PrevValue is set before Value so the action can tell what the choice moved from; positions
    // are zero-based, so 1 is the second option.
    entry.PrevValue = entry.Value.i;
    entry.Value.i = position;
    entry.ActionFn(Entry(keyword).pFeature->pMenu, &entry);
  }
  // pChoices lists the options separated by commas, each beginning with '_' when it can be chosen
  // and ' ' when it cannot. GetPpdOptionPos is one-based, so for position 3 the loop skips two
  // commas.
  static bool ChoiceAvailable(const char* keyword, const char* option) {
    const int position = GetPpdOptionPos(FindPpdItem(keyword), option);
    const std::string choices = Entry(keyword).pChoices;
    size_t start = 0;
    for (int k = 1; k < position; ++k) start = choices.find(',', start) + 1;
    return choices[start] == '_';
  }
  static uint8_t OptionState(const char* keyword, const char* option) {
    // A State of 0 means no constraint forbids the option; a choice that forbids it makes the
    // State nonzero.
    return FindPpdOption(FindPpdItem(keyword), option)->State;
  }
  // Joins every label up to the entry whose pText is null, each followed by '|', so a separator
  // with empty text shows as "||".
  std::string Labels(const TextMenu* menu) {
    std::string labels;
    for (const TextMenuItem* item = menu->pItems; item->pText != nullptr; ++item)
      labels += std::string(item->pText) + "|";
    return labels;
  }
  // Points the job stream at a temporary file while the feature code is written, then sets it back
  // to null so TearDown does not close it twice.
  std::string FeatureCode() {
    const std::string path = dir_ / "code";
    JobWriter().pPrintOut = std::fopen(path.c_str(), "w");
    GenPpdCode();
    std::fclose(JobWriter().pPrintOut);
    JobWriter().pPrintOut = nullptr;
    return test::ReadFile(path);
  }

  TempDir dir_;
};

TEST_F(FeatureMenusTest, MainMenuOffersPpdFeaturesThenTheFixedEntries) {
  EXPECT_EQ(Labels(&MainMenu),
            "Page Size|Two-Sided|Paper Source|Toner Saver|Banner Text|Finishing|Copies|File Type|"
            "Text File Options Menu|Print to file||~d Default Settings|~p Print and exit|~c Cancel|");
  EXPECT_STREQ(MainMenu.pTitle,
               "Vantra Print Tool v1.00 for Lab Laser 9\nPRINTER: lab\tDOCUMENT: /home/ann/report.txt");
  EXPECT_EQ(MainMenu.Flags, 0x0D);
  // Both are indexes into MainMenu.pItems: File Type is index 7, and "~p Print and exit" is index
  // 12, with the empty separator at 10.
  EXPECT_EQ(FeatureMenus().MenuFileType, 7);
  EXPECT_EQ(FeatureMenus().PrintItem, 12);

  // The table: depth-first, the group's entry before its sub-menu's
  // features, the copies entry last; PageRegion has none.
  std::vector<std::string> names;
  // The table holds an End entry at FeatureCnt, so the loop stops before it; the copies entry is
  // the only one here without a name.
  for (int32_t i = 0; i < JobWriter().FeatureCnt; ++i)
    names.push_back(JobWriter().features[i].pName ? JobWriter().features[i].pName : "(copies)");
  EXPECT_EQ(names, (std::vector<std::string>{"PageSize", "Duplex", "InputSlot", "Economode", "Banner",
                                             "Finishing", "Staple", "(copies)"}));
  EXPECT_EQ(JobWriter().features[JobWriter().FeatureCnt].FeatureKind, FeatureEntryKind::End);
  EXPECT_EQ(FindPpdItem("PageRegion")->pFeature, nullptr);
  // PageRegion is left out of the written code as well as the table, while PageSize's default,
  // Letter, is written.
  const std::string code = FeatureCode();
  EXPECT_NE(code.find("*PageSize Letter"), std::string::npos) << code;
  EXPECT_EQ(code.find("PageRegion"), std::string::npos) << code;

  // The Finishing sub-menu ends with a save entry where the main menu has Print.
  TextMenu* finishing = Entry("Staple").pFeature->pMenu;
  EXPECT_EQ(Labels(finishing), "Staple||~d Default Settings|~s Okay / save settings|~c Cancel|");
  EXPECT_STREQ(finishing->pTitle, "Finishing");
  EXPECT_EQ(finishing->pParent, &MainMenu);
  EXPECT_EQ(finishing->Flags, 0x01);
}

TEST_F(FeatureMenusTest, TextDocumentCannotBeSwitchedToPostscriptAndOffersTextOptions) {
  // For a text document File Type is 1 and its first choice, Postscript, is marked as unavailable.
  // ValidateMenu opens the text options menu only while the value is 1 and gives null at 2.
  TextMenuItem& fileType = MainMenu.pItems[FeatureMenus().MenuFileType];
  EXPECT_EQ(fileType.Value.i, 1);
  EXPECT_EQ(fileType.pChoices[0], ' ');  // Postscript unavailable
  EXPECT_EQ(ValidateMenu(&MainMenu, FeatureMenus().MenuTextFileMenu), &TFMenu);
  fileType.Value.i = 2;
  EXPECT_EQ(ValidateMenu(&MainMenu, FeatureMenus().MenuTextFileMenu), nullptr);

  // A PostScript document makes the Postscript choice available and gives no text options menu.
  Load(test::FixturePath("menupath/menus.ppd"), DocumentType::Postscript);
  EXPECT_EQ(MainMenu.pItems[FeatureMenus().MenuFileType].pChoices[0], '_');
  EXPECT_EQ(ValidateMenu(&MainMenu, FeatureMenus().MenuTextFileMenu), nullptr);
}

TEST_F(FeatureMenusTest, ChoiceConstraintFollowsTheTriggeringFeature) {
  Choose("InputSlot", 1);  // Envelope, allowed while Duplex is off
  EXPECT_TRUE(ChoiceAvailable("InputSlot", "Envelope"));
  // Duplex on forbids Envelope: the option's State turns nonzero, its mark turns unavailable and
  // the InputSlot selection falls back to index 0. Duplex off restores both.
  Choose("Duplex", 1);
  EXPECT_FALSE(ChoiceAvailable("InputSlot", "Envelope"));
  EXPECT_NE(OptionState("InputSlot", "Envelope"), 0);
  EXPECT_EQ(Entry("InputSlot").Value.i, 0) << "the selection moves off the forbidden choice";
  Choose("Duplex", 0);  // None
  EXPECT_TRUE(ChoiceAvailable("InputSlot", "Envelope"));
  EXPECT_EQ(OptionState("InputSlot", "Envelope"), 0);
}

TEST_F(FeatureMenusTest, GroupConstraintHidesTheGroupAndKeepsItsFeaturesOutOfTheJob) {
  Choose("Economode", 1);  // True (the store keeps False first)
  // Index 5 is the Finishing entry. The constraint hides it, so ValidateMenu will not open it, and
  // marks Staple's item nonzero, so Print writes no Staple code.
  TextMenuItem& group = MainMenu.pItems[5];
  EXPECT_EQ(group.ItemState, MenuItemState::Hidden);
  EXPECT_EQ(ValidateMenu(&MainMenu, 5), nullptr);
  EXPECT_NE(FindPpdItem("Staple")->State, 0);
  Print(&MainMenu);
  EXPECT_EQ(FeatureCode().find("Staple"), std::string::npos);

  Choose("Economode", 0);  // False releases the group
  EXPECT_EQ(group.ItemState, MenuItemState::Normal);
  EXPECT_EQ(FindPpdItem("Staple")->State, 0);
}

TEST_F(FeatureMenusTest, CopiesFromThePrintServiceWinOverTheEntry) {
  // The Copies entry sets NumCopies unless the request carries a print-service count (flLpdCopyCnt
  // set); then CopyCnt wins, 7 over 4.
  MainMenu.pItems[JobWriter().features[FeatureMenus().Copies].ItemIndex].Value.i = 4;
  Print(&MainMenu);
  EXPECT_EQ(JobWriter().job_params.NumCopies, 4);
  Request().CopyCnt = 7;
  Request().flLpdCopyCnt = 1;
  Print(&MainMenu);
  EXPECT_EQ(JobWriter().job_params.NumCopies, 7);
}

TEST_F(FeatureMenusTest, PrintSetsTheTextLayoutFromPageSizeAndTextOptions) {
  Choose("PageSize", 1);  // A4: 595 x 842
  // The margins are top, bottom, left and right in inches, times 72: 5, 6, 0.25 and 1 give 360,
  // 432, 18 and 72. Together 360 + 432 = 792 fits within A4's 842.
  SetMargins(5, 6, 0.25f, 1);
  Print(&MainMenu);
  EXPECT_EQ(JobWriter().TextJobParams.Width, 595);
  EXPECT_EQ(JobWriter().TextJobParams.Height, 842);
  EXPECT_FLOAT_EQ(JobWriter().TextJobParams.TopMargin, 360);
  EXPECT_FLOAT_EQ(JobWriter().TextJobParams.BottomMargin, 432);
  EXPECT_FLOAT_EQ(JobWriter().TextJobParams.LeftMargin, 18);
  EXPECT_FLOAT_EQ(JobWriter().TextJobParams.RightMargin, 72);

  // On Letter, 360 + 432 equals the whole 792 height, so top and bottom both fall back to 36. The
  // right margin of 2 inches is 144, and a tab value of 2 gives TabSize 4.
  Choose("PageSize", 0);  // Letter: 792 high, so 5 + 6 inches leave no room
  SetMargins(5, 6, 0.25f, 2);
  TFMenu.pItems[kTFTabSize].Value.i = 2;
  Print(&MainMenu);
  EXPECT_FLOAT_EQ(JobWriter().TextJobParams.TopMargin, 36);
  EXPECT_FLOAT_EQ(JobWriter().TextJobParams.BottomMargin, 36);
  EXPECT_FLOAT_EQ(JobWriter().TextJobParams.RightMargin, 144);
  EXPECT_EQ(JobWriter().TextJobParams.TabSize, 4);

  // In landscape, top and bottom are checked against the width: 4 + 4.5 inches is 612, the whole
  // Letter width, so top falls back to 36. Left and right, 5 + 5.5 inches, are checked against the
  // 792 height and fit, so left stays 5 × 72 = 360.
  TFMenu.pItems[kTFOrientation].Value.i = 1;  // landscape: top and bottom against the width
  SetMargins(4, 4.5f, 5, 5.5f);
  Print(&MainMenu);
  EXPECT_FLOAT_EQ(JobWriter().TextJobParams.TopMargin, 36);
  EXPECT_FLOAT_EQ(JobWriter().TextJobParams.LeftMargin, 360);
  EXPECT_EQ(JobWriter().TextJobParams.Orientation, 1);
}

TEST_F(FeatureMenusTest, PrintToFileRedirectsTheJobStream) {
  // Print opens the name in the File Name entry, sets flPrintToFile and points pPrintFile and the
  // job stream at it, so later writes land in the chosen file.
  const std::string spool = dir_ / "D1.x";
  const std::string chosen = dir_ / "out.ps";
  JobWriter().pPrintOut = std::fopen(spool.c_str(), "a");
  FrontEnd().pPrintFile.reset(SaveStr("%s", spool.c_str()));
  // The entry's text buffer has kMenuTextSize bytes, and snprintf keeps the name within it.
  char* name = MainMenu.pItems[FeatureMenus().MenuFileName].Value.pText = GetMemOf<char>(kMenuTextSize);
  std::snprintf(name, kMenuTextSize, "%s", chosen.c_str());
  Print(&MainMenu);
  EXPECT_EQ(FrontEnd().flPrintToFile, 1);
  EXPECT_STREQ(FrontEnd().pPrintFile.get(), chosen.c_str());
  std::fputs("job", JobWriter().pPrintOut);
  std::fflush(JobWriter().pPrintOut);
  EXPECT_EQ(test::ReadFile(chosen), "job");

  // A name that cannot be opened keeps the spool file, which the menu path
  // then drops as a cancelled job.
  ResetFrontEndState();
  // When the name cannot be opened, Print reports the error, sets flCancel, leaves flPrintToFile
  // at 0 and keeps the spool name.
  FrontEnd().pPrintFile.reset(SaveStr("%s", spool.c_str()));
  std::snprintf(name, kMenuTextSize, "%s", (dir_ / "missing/out.ps").c_str());
  testing::internal::CaptureStderr();
  Print(&MainMenu);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: couldn't open " + (dir_ / "missing/out.ps") + ": No such file or directory\n");
  EXPECT_EQ(FrontEnd().flCancel, 1);
  EXPECT_EQ(FrontEnd().flPrintToFile, 0);
  EXPECT_STREQ(FrontEnd().pPrintFile.get(), spool.c_str());
}

TEST_F(FeatureMenusTest, PrinterReadyDataDropsBannersAndWhatTheStreamHolds) {
  const std::string spool = dir_ / "D1.x";
  JobWriter().pPrintOut = std::fopen(spool.c_str(), "a");
  std::fputs("%!PS-Adobe-3.0 banner\n", JobWriter().pPrintOut);
  Printer().flBannerPage = 1;
  // File type value 2 makes the job PclOther. Print then clears flBannerPage and flUseGui and
  // empties the spool stream, so the banner text written before is gone and only later bytes
  // remain.
  MainMenu.pItems[FeatureMenus().MenuFileType].Value.i = 2;
  Print(&MainMenu);
  EXPECT_EQ(JobWriter().job_params.Type, DocumentType::PclOther);
  EXPECT_EQ(Printer().flBannerPage, 0);
  EXPECT_EQ(Printer().flUseGui, 0);
  std::fputs(
      "\x1b"
      "E",
      JobWriter().pPrintOut);
  std::fflush(JobWriter().pPrintOut);
  EXPECT_EQ(test::ReadFile(spool),
            "\x1b"
            "E");
}

TEST_F(FeatureMenusTest, SubMenuDefaultsSaveAndCancel) {
  TextMenuItem& staple = Entry("Staple");
  TextMenu* finishing = staple.pFeature->pMenu;
  staple.Value.i = 1;
  // SaveSubMenu copies each Value into Default and into the feature's Selection. SubMenuDefaults
  // then sets the value to 0 here, and CancelSubMenu brings back the saved Default, so Print keeps
  // Selection 1.
  SaveSubMenu(finishing, nullptr);
  EXPECT_EQ(staple.Default.i, 1);
  EXPECT_EQ(staple.pFeature->Selection, 1);

  SubMenuDefaults(finishing, nullptr);
  EXPECT_EQ(staple.Value.i, 0);
  CancelSubMenu(finishing, nullptr);
  EXPECT_EQ(staple.Value.i, 1) << "a cancelled visit keeps the choice saved before";
  Print(&MainMenu);
  EXPECT_EQ(staple.pFeature->Selection, 1);
}

TEST_F(FeatureMenusTest, MainDefaultsResetChoicesAndReleaseTheirConstraints) {
  Choose("Duplex", 1);
  EXPECT_FALSE(ChoiceAvailable("InputSlot", "Envelope"));
  // MainDefaults returns Duplex to its first choice and re-applies the constraints, which makes
  // Envelope available again.
  MainDefaults(&MainMenu, nullptr);
  EXPECT_EQ(Entry("Duplex").Value.i, 0);
  EXPECT_TRUE(ChoiceAvailable("InputSlot", "Envelope"));
}

TEST_F(FeatureMenusTest, MarginUnitsConvertInSinglePrecision) {
  struct Case {
    int32_t unit;
    float expected;
  };
  // Every margin starts at one inch. Each change of unit converts the shown margins from the
  // previous unit to the new one, so going through centimetres, points, inches and back must give
  // 2.54, 72 and 1 each time, within 1e-4, without drift.
  SetMargins(1, 1, 1, 1);
  TextMenuItem& units = TFMenu.pItems[kTFMarginsUnit];
  for (const Case& c : {Case{kUnitCentimeters, 2.54f}, Case{kUnitPoints, 72.0f}, Case{kUnitInches, 1.0f},
                        Case{kUnitPoints, 72.0f}, Case{kUnitCentimeters, 2.54f}}) {
    units.Value.i = c.unit;
    TFUnits(&TFMenu, &units);
    EXPECT_NEAR(TFMargin(kTFTopMargin), c.expected, 1e-4) << c.unit;
    EXPECT_EQ(MarginUnits(), c.unit);
  }
  // SaveTF keeps both margins and unit. Print converts 2.54 cm back to 72 points, and the unit's
  // Default becomes centimetres.
  SaveTF(&TFMenu, nullptr);
  Print(&MainMenu);
  EXPECT_NEAR(JobWriter().TextJobParams.LeftMargin, 72.0f, 1e-3) << "2.54 cm";
  EXPECT_EQ(units.Default.i, kUnitCentimeters) << "the next visit shows the unit the margins are in";

  // A cancelled visit leaves margins and unit as last saved.
  units.Value.i = kUnitPoints;
  TFUnits(&TFMenu, &units);
  CancelTF(&TFMenu, nullptr);
  EXPECT_EQ(MarginUnits(), kUnitCentimeters);
  EXPECT_NEAR(TFMargin(kTFTopMargin), 2.54f, 1e-4);
}

// The shown margins, their unit and the printed margins agree after a
// second visit that changes nothing, and after Default Settings followed by
// a change of unit.
TEST_F(FeatureMenusTest, MarginsKeepTheirMeaningAcrossVisitsAndDefaults) {
  // InitMenu fills this selection map and starts each visit from the saved values, including the
  // unit.
  int map[kMenuSelectionMapSize];
  TextMenuItem& units = TFMenu.pItems[kTFMarginsUnit];
  // First visit: points, Okay.
  InitMenu(&TFMenu, map);
  units.Value.i = kUnitPoints;
  TFUnits(&TFMenu, &units);
  SaveTF(&TFMenu, nullptr);
  // Second visit: Okay at once.
  InitMenu(&TFMenu, map);
  EXPECT_EQ(units.Value.i, kUnitPoints) << "the unit shown is the unit of the margins";
  EXPECT_NEAR(TFMargin(kTFLeftMargin), 36.0f, 1e-3);
  SaveTF(&TFMenu, nullptr);
  Print(&MainMenu);
  EXPECT_NEAR(JobWriter().TextJobParams.LeftMargin, 36.0f, 1e-3) << "36 points, not 36 inches";
  EXPECT_NEAR(JobWriter().TextJobParams.TopMargin, 36.0f, 1e-3);

  // Default Settings while the margins are in centimetres, then points.
  InitMenu(&TFMenu, map);
  units.Value.i = kUnitCentimeters;
  TFUnits(&TFMenu, &units);
  // TFDefaults sets the margins to 0.5 in inches, even though centimetres were shown before, so
  // the later switch to points converts from inches: 0.5 × 72 = 36.
  TFDefaults(&TFMenu, nullptr);
  EXPECT_NEAR(TFMargin(kTFLeftMargin), 0.5f, 1e-6);
  units.Value.i = kUnitPoints;
  TFUnits(&TFMenu, &units);
  EXPECT_NEAR(TFMargin(kTFLeftMargin), 36.0f, 1e-3) << "half an inch, not half a centimetre";
  SaveTF(&TFMenu, nullptr);
  Print(&MainMenu);
  EXPECT_NEAR(JobWriter().TextJobParams.RightMargin, 36.0f, 1e-3);
}

// The job-control header: the PPD's begin sequence, the job-control
// features' codes in their order numbers (Halftone 5 before Resolution 10,
// whatever the file's order), decoded from hex, then the switch to
// PostScript; the end sequence closes it once.
TEST_F(FeatureMenusTest, JobControlHeaderTakesTheFeaturesInTheirOrder) {
  Load(test::FixturePath("ppd/jcl.ppd"), DocumentType::Postscript);
  // The header and the end are written once per job; clearing that state before and after the test
  // keeps it from reaching other tests.
  ResetJclFraming();
  Choose("JCLResolution", 1);  // 300 dpi
  Print(&MainMenu);
  const std::string path = dir_ / "header";
  JobWriter().pPrintOut = std::fopen(path.c_str(), "w");
  // A second GenJclHeader writes nothing and returns false, and the second GenJclEnd adds no
  // second end sequence.
  EXPECT_TRUE(GenJclHeader());
  EXPECT_FALSE(GenJclHeader()) << "one header per job";
  GenJclEnd();
  GenJclEnd();
  std::fclose(JobWriter().pPrintOut);
  JobWriter().pPrintOut = nullptr;
  EXPECT_EQ(test::ReadFile(path),
            "\x1b%-12345X@PJL JOB\n"
            "@PJL ENTER LANGUAGE=PCL\n!R!CRES;SCRN0;"
            "@PJL SET RESOLUTION=300\n"
            "@PJL ENTER LANGUAGE=POSTSCRIPT\n"
            "\x1b%-12345X@PJL EOJ\n\x1b%-12345X");
  ResetJclFraming();
}

// A group whose features the menus do not offer (Text features, PageRegion
// beside PageSize, groups as empty) gets no entry: it would open an empty menu.
TEST_F(FeatureMenusTest, GroupsLeftWithoutChoicesAreNotShown) {
  // Notes holds only a Text feature and a sub-group with only PageRegion, so it gets no entry.
  // Finish's only feature sits in sub-group Deep, and Finish is still shown. The labels here are
  // the bare keywords.
  test::WriteFile(dir_ / "empty.ppd",
                  "*PPD-Adobe: \"4.3\"\n"
                  "*OpenUI *PageSize: PickOne\n*PageSize A4: \"a4\"\n*CloseUI: *PageSize\n"
                  "*OpenGroup: Notes\n*OpenUI *Note: Text\n*Note X: \"x\"\n*CloseUI: *Note\n"
                  "*OpenSubGroup: Inner\n*OpenUI *PageRegion: PickOne\n*PageRegion A4: \"a4\"\n"
                  "*CloseUI: *PageRegion\n*CloseSubGroup: Inner\n*CloseGroup: Notes\n"
                  "*OpenGroup: Finish\n*OpenSubGroup: Deep\n*OpenUI *Staple: PickOne\n*Staple Off: \"\"\n"
                  "*CloseUI: *Staple\n*CloseSubGroup: Deep\n*CloseGroup: Finish\n");
  Load(dir_ / "empty.ppd");
  EXPECT_EQ(Labels(&MainMenu),
            "PageSize|Finish|Copies|File Type|Text File Options Menu|Print to file||~d Default Settings|"
            "~p Print and exit|~c Cancel|");
}

TEST_F(FeatureMenusTest, LongMenusUseTheCompactLayoutAndSettingsModeHidesPrint) {
  // Twelve PickOne features make a long main menu, and the help file named in the PPD is found
  // under the tool path's help folder.
  std::string ppd = "*PPD-Adobe: \"4.3\"\n*HelpFile: \"lab.hlp\"\n";
  for (int i = 0; i < 12; ++i) {
    const std::string name = "Opt" + std::to_string(i);
    ppd += "*OpenUI *" + name + ": PickOne\n*Default" + name + ": A\n*" + name + " A: \"a\"\n*CloseUI: *" +
           name + "\n";
  }
  test::WriteFile(dir_ / "long.ppd", ppd);
  SetToolPath("/opt/app");
  ResetFeatureMenus();
  testing::internal::CaptureStderr();
  ASSERT_EQ(LoadPpdFile((dir_ / "long.ppd").c_str()), kPpdLoaded);
  testing::internal::GetCapturedStderr();
  // Settings mode, turned on before the menus are built, hides the Print entry and changes the
  // menu flags.
  FeatureMenus().flGenSettings = 1;
  InitMainMenu(&MainMenu);
  EXPECT_EQ(MainMenu.Flags, 0x100 | 0x15 | 0x02);
  EXPECT_STREQ(pHelpFile, "/opt/app/help/lab.hlp");
  EXPECT_STREQ(MainMenu.pTitle, "Vantra Print Tool v1.00 for Vantra printer");
  EXPECT_EQ(MainMenu.pItems[FeatureMenus().PrintItem].ItemState, MenuItemState::Hidden);
}

}  // namespace
}  // namespace vprint
