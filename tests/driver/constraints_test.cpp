// Constraints in the feature menus and in stored settings: a choice that
// moves another feature re-checks what depends on the moved value, the
// installable options never give way, an impossible choice is taken back,
// and stored settings give the job the menus gave. The property test makes
// seeded random menu choices on every real PPD of the shared folder and
// checks each job against the PPD's constraint lines, read here on their
// own, apart from the parser.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/features.hpp"
#include "driver/jobwriter.hpp"
#include "driver/runstate.hpp"
#include "driver/textoptions.hpp"
#include "menu/menu.hpp"
#include "menu/menuscreen.hpp"
#include "menu/menusettings.hpp"
#include "ppd/ppd.hpp"
#include "spool/printers.hpp"
#include "spool/request.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::TempDir;

// ---- The checker: constraint lines read straight from the file. ----

struct ForbiddenPair {
  std::string keyword1, option1, keyword2, option2;
};

// "*UIConstraints: *K1 [o1] *K2 [o2]" and the NonUI form; the first four
// words, keywords marked by "*".
std::vector<ForbiddenPair> ReadForbiddenPairs(const std::string& path) {
  std::vector<ForbiddenPair> pairs;
  std::istringstream in(test::ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    for (const std::string prefix : {"*UIConstraints:", "*NonUIConstraints:"}) {
      if (line.rfind(prefix, 0) != 0) continue;
      std::istringstream words(line.substr(prefix.size()));
      std::vector<std::string> keywords;
      std::vector<std::string> options(2);
      std::string word;
      for (int read = 0; read < 4 && words >> word; ++read) {
        if (word[0] == '*') {
          keywords.push_back(word.substr(1));
        } else if (keywords.size() == 1 || keywords.size() == 2) {
          options[keywords.size() - 1] = word;
        }
      }
      if (keywords.size() >= 2) pairs.push_back({keywords[0], options[0], keywords[1], options[1]});
    }
  }
  return pairs;
}

// The features a job holds, keyword -> option.
using JobChoices = std::map<std::string, std::string>;

bool SwitchedOn(const std::string& option) {
  for (const char* off : {"None", "False", "Off"}) {
    if (strcasecmp(option.c_str(), off) == 0) return false;
  }
  return true;
}

bool Holds(const JobChoices& job, const std::string& keyword, const std::string& option) {
  auto found = job.find(keyword);
  if (found == job.end()) return false;
  return option.empty() ? SwitchedOn(found->second) : strcasecmp(found->second.c_str(), option.c_str()) == 0;
}

std::vector<std::string> Violations(const JobChoices& job, const std::vector<ForbiddenPair>& pairs) {
  std::vector<std::string> found;
  for (const ForbiddenPair& pair : pairs) {
    if (Holds(job, pair.keyword1, pair.option1) && Holds(job, pair.keyword2, pair.option2)) {
      found.push_back("*" + pair.keyword1 + " " + pair.option1 + " *" + pair.keyword2 + " " + pair.option2);
    }
  }
  return found;
}

// ---- Driving the menus as the engine does. ----

class SettlingTest : public testing::Test {
 protected:
  void TearDown() override {
    ResetFeatureMenus();
    ReleasePpdStore();
    ResetFrontEndState();
    ResetPrinterState();
    SetPpdWarningsQuiet(false);
  }

  // Loads the PPD and builds the menus for a PostScript document.
  static void Build(const std::string& ppd) {
    ResetFeatureMenus();
    SetPpdWarningsQuiet(true);
    ASSERT_EQ(LoadPpdFile(ppd.c_str()), kPpdLoaded) << ppd;
    InitJobParams(&JobWriter().job_params);
    JobWriter().job_params.Type = DocumentType::Postscript;
    SetPrinterQueue("lab");
    Request().CopyCnt = 1;
    InitMainMenu(&MainMenu);
    // Running the main menu starts it from its saved values.
    std::vector<int> map(static_cast<size_t>(SelectionMapSizeFor(&MainMenu)));
    InitMenuMap(&MainMenu, map.data(), static_cast<int>(map.size()));
  }

  static Feature* FeatureNamed(const char* keyword) {
    const PpdItem* item = FindPpdItem(keyword);
    return item != nullptr ? item->pFeature : nullptr;
  }
  static TextMenuItem& EntryOf(const Feature& feature) { return feature.pMenu->pItems[feature.ItemIndex]; }

  // The menus above a feature's menu, outermost first, or false when one
  // of them cannot be entered now (its entry hidden).
  static bool PathTo(const TextMenu* menu, std::vector<TextMenu*>* path) {
    path->clear();
    while (menu != &MainMenu) {
      TextMenu* parent = menu->pParent;
      int index = 0;
      while (parent->pItems[index].pText != nullptr &&
             !(parent->pItems[index].ItemKind == MenuItemKind::SubMenu &&
               parent->pItems[index].Value.pMenu == menu))
        ++index;
      if (ValidateMenu(parent, index) != menu) return false;
      path->insert(path->begin(), const_cast<TextMenu*>(menu));
      menu = parent;
    }
    return true;
  }

  // Types "<n> <choice>" for the feature: in the main menu directly; in a
  // sub-menu by entering each menu on the way (which starts it from its
  // saved choices), choosing, and saving each on the way back.
  static bool Choose(Feature& feature, int32_t position) {
    std::vector<TextMenu*> path;
    if (!PathTo(feature.pMenu, &path)) return false;
    std::vector<int> map;
    for (TextMenu* menu : path) {
      map.assign(static_cast<size_t>(SelectionMapSizeFor(menu)), 0);
      InitMenuMap(menu, map.data(), static_cast<int>(map.size()));
    }
    if (EntryOf(feature).ItemState != MenuItemState::Normal) return false;
    ProcessSelection(feature.pMenu, feature.ItemIndex, std::to_string(position + 1).c_str());
    for (auto menu = path.rbegin(); menu != path.rend(); ++menu) {
      TextMenuItem* save = FindTextMenuItem(*menu, MenuItemKind::Save);
      ProcessSelection(*menu, static_cast<int>(save - (*menu)->pItems), nullptr);
    }
    return true;
  }
  static bool Choose(const char* keyword, const char* option) {
    Feature* feature = FeatureNamed(keyword);
    return Choose(*feature, GetPpdOptionPos(FindPpdItem(keyword), option) - 1);
  }
  static std::string Current(const char* keyword) {
    const Feature* feature = FeatureNamed(keyword);
    const PpdItem* item = FindPpdItem(keyword);
    const int32_t value = EntryOf(*feature).Value.i;
    return value >= 0 && value < item->OptionCnt ? item->pOptions[value].pName : "";
  }

  // What Print hands to the job writer: the features it writes.
  JobChoices PrintedJob() {
    Print(&MainMenu);
    JobChoices job;
    const std::string path = dir_ / "code";
    JobWriter().pPrintOut = std::fopen(path.c_str(), "w");
    GenPpdCode();
    std::fclose(JobWriter().pPrintOut);
    JobWriter().pPrintOut = nullptr;
    std::istringstream code(test::ReadFile(path));
    std::string line;
    const std::string mark = "%%BeginFeature: *";
    while (std::getline(code, line)) {
      if (line.rfind(mark, 0) != 0) continue;
      const std::string rest = line.substr(mark.size());
      const size_t blank = rest.find(' ');
      job[rest.substr(0, blank)] = blank == std::string::npos ? "" : rest.substr(blank + 1);
    }
    // Job-control features go into the header without a comment of their own.
    for (int32_t i = 0; i < JobWriter().FeatureCnt; ++i) {
      const Feature& feature = JobWriter().features[i];
      if (feature.pItem == nullptr || !IsChoiceKind(feature.pItem->Kind)) continue;
      const auto* item = static_cast<const PpdItem*>(feature.pItem);
      if (item->flJcl == 0 || item->State != 0 || feature.Selection < 0 ||
          feature.Selection >= item->OptionCnt)
        continue;
      if (item->pOptions[feature.Selection].State == 0)
        job[item->pName] = item->pOptions[feature.Selection].pName;
    }
    return job;
  }

  // Stores the menus' settings as the letter s does, then builds the menus
  // afresh and prints from that file without showing them (-s and -n).
  JobChoices StoredJob(const std::string& ppd) {
    const std::string settings = dir_ / "settings";
    FILE* out = std::fopen(settings.c_str(), "w");
    StoreMenu(&MainMenu, out);
    std::fclose(out);
    Build(ppd);
    RunMenu(&MainMenu, settings.c_str(), 0);
    return PrintedJob();
  }

  TempDir dir_;
};

std::string Fixture() {
  return test::FixturePath("constraints/chain.ppd");
}

TEST_F(SettlingTest, AMovedChoiceMovesWhatItsNewValueForbids) {
  Build(Fixture());
  ASSERT_EQ(Current("Finisher"), "Sorter");
  ASSERT_EQ(Current("OutputBin"), "Side");
  ASSERT_TRUE(Choose("Staple", "Corner"));
  EXPECT_EQ(Current("Finisher"), "Stapler") << "Corner forbids Sorter and Tray";
  EXPECT_EQ(Current("OutputBin"), "Top") << "Stapler, where Finisher moved, forbids Side";
  const JobChoices job = PrintedJob();
  EXPECT_TRUE(Violations(job, ReadForbiddenPairs(Fixture())).empty());
  EXPECT_EQ(job.at("OutputBin"), "Top");
}

TEST_F(SettlingTest, InstallableOptionsStayAndTheUsersChoiceGivesWay) {
  Build(Fixture());
  // Only "*InputSlot Feeder *Option20 None" is written: the feeder that is
  // not installed stays so, and the tray choice does not hold.
  ASSERT_TRUE(Choose("InputSlot", "Feeder"));
  EXPECT_EQ(Current("Option20"), "None");
  EXPECT_EQ(Current("InputSlot"), "Internal");
  EXPECT_EQ(MainMenu.pItems[FeatureNamed("InputSlot")->ItemIndex].pChoices[std::string("_Tray 1,").size()],
            ' ')
      << "Tray 2 is shown unavailable while the feeder is not installed";

  // With the feeder installed the tray can be chosen, and removing the
  // feeder again moves the tray choice, not the feeder.
  ASSERT_TRUE(Choose("Option20", "One"));
  ASSERT_TRUE(Choose("InputSlot", "Feeder"));
  EXPECT_EQ(Current("InputSlot"), "Feeder");
  ASSERT_TRUE(Choose("Option20", "None"));
  EXPECT_EQ(Current("Option20"), "None");
  EXPECT_EQ(Current("InputSlot"), "Internal");
}

TEST_F(SettlingTest, ChoiceWithNoAllowedCombinationIsTakenBackAndNamed) {
  Build(Fixture());
  // The coater forbids both media; Media has nothing left, so the choice
  // goes back and the next screen names the pair.
  ASSERT_TRUE(Choose("Option30", "True"));
  EXPECT_EQ(Current("Option30"), "False");
  EXPECT_EQ(Current("MediaType"), "Plain");
  testing::internal::CaptureStdout();
  int map[kMenuSelectionMapSize];
  PrintMenu(&MainMenu, InitMenu(&MainMenu, map), 10);
  const std::string screen = testing::internal::GetCapturedStdout();
  EXPECT_NE(screen.find("*Option30 True and *MediaType Plain cannot be chosen together; choose again."),
            std::string::npos)
      << screen;

  // Stored settings that hold the pair print without the forbidden choice
  // and say which pair it was.
  const std::string settings = dir_ / "settings";
  test::WriteFile(settings, "5[1] 9 0\n6{\n1[1] 9 0\n}\n");  // Glossy, and the coater
  Build(Fixture());
  testing::internal::CaptureStderr();
  RunMenu(&MainMenu, settings.c_str(), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("WARNING: *Option30 True and *MediaType Glossy cannot be printed together"),
            std::string::npos)
      << err;
  const JobChoices job = PrintedJob();
  EXPECT_EQ(job.count("MediaType"), 0u);
  EXPECT_EQ(job.at("Option30"), "True");
}

TEST_F(SettlingTest, ConstraintChoicesMatchWhateverTheirCaseAndValuesDefinedLater) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(LoadPpdFile(Fixture().c_str()), kPpdLoaded);
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warnings, "") << "CustomPageSize True and Jog True are defined";
  Build(Fixture());
  ASSERT_TRUE(Choose("Jog", "True"));
  ASSERT_TRUE(Choose("Staple", "Corner"));
  EXPECT_EQ(Current("Staple"), "None") << "*Jog true forbids Corner";
}

TEST_F(SettlingTest, StoredSettingsWithAnInstalledOptionGiveTheMenusJob) {
  Build(Fixture());
  ASSERT_TRUE(Choose("Option20", "One"));
  ASSERT_TRUE(Choose("InputSlot", "Feeder"));
  const JobChoices menus = PrintedJob();
  ASSERT_EQ(menus.at("InputSlot"), "Feeder");
  EXPECT_EQ(StoredJob(Fixture()), menus);
}

// A program that chooses by keyword without menus writes the choices as a
// settings file; printing with it settles them as the menus would.
TEST_F(SettlingTest, ChoicesByKeywordBecomeSettingsThatSettleLikeTheMenus) {
  const std::string settings = dir_ / "chosen";
  Build(Fixture());
  FILE* out = std::fopen(settings.c_str(), "w");
  ASSERT_TRUE(StoreChoicesAsSettings(
      {{"InputSlot", "feeder"}, {"Option20", "One"}, {"Staple", "Corner"}, {"Finisher", "Sorter"}}, out));
  std::fclose(out);
  // Only the printer's choices: nothing of the document or the copy count.
  std::vector<int> topLevel;
  int depth = 0;
  std::istringstream lines(test::ReadFile(settings));
  for (std::string line; std::getline(lines, line);) {
    if (line == "}") {
      --depth;
      continue;
    }
    if (depth == 0) topLevel.push_back(std::atoi(line.c_str()));
    if (!line.empty() && line.back() == '{') ++depth;
  }
  const FeatureMenuState& menus = FeatureMenus();
  for (int leftOut : {JobWriter().features[menus.Copies].ItemIndex, menus.MenuFileType,
                      menus.MenuTextFileMenu, menus.MenuFileName})
    EXPECT_EQ(std::count(topLevel.begin(), topLevel.end(), leftOut), 0) << leftOut;
  EXPECT_FALSE(topLevel.empty());
  Build(Fixture());
  RunMenu(&MainMenu, settings.c_str(), 0);
  const JobChoices job = PrintedJob();
  EXPECT_EQ(job.at("InputSlot"), "Feeder");
  EXPECT_EQ(job.at("Option20"), "One");
  EXPECT_EQ(job.at("Finisher"), "Sorter") << "earlier in the table, it keeps its choice";
  EXPECT_EQ(job.at("Staple"), "None");
  EXPECT_TRUE(Violations(job, ReadForbiddenPairs(Fixture())).empty());

  out = std::fopen(settings.c_str(), "w");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(StoreChoicesAsSettings({{"InputSlot", "Drawer9"}}, out));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: the printer has no choice *InputSlot Drawer9\n");
  std::fclose(out);
}

TEST_F(SettlingTest, RealPpdStoredWithFeederAndCassetteTwoKeepsIt) {
  const std::string dir = test::SharedPpdDir();
  if (dir.empty())
    GTEST_SKIP() << "no shared PPD folder beside the checkout, and VPRINT_SHARED_PPD names none";
  const std::string ppd = dir + "/Kyocera__fr__Kyocera_FS-C5020N_fr.ppd";
  Build(ppd);
  ASSERT_TRUE(Choose("Option20", "One"));
  ASSERT_TRUE(Choose("InputSlot", "PF60A"));
  const JobChoices menus = PrintedJob();
  ASSERT_EQ(menus.at("InputSlot"), "PF60A");
  EXPECT_EQ(StoredJob(ppd).at("InputSlot"), "PF60A");
}

// Seeded random choices on every real PPD: every job the menus give holds
// no pair the PPD forbids, and the settings stored from the menus give the
// same job.
TEST_F(SettlingTest, RandomMenuChoicesOnRealPpdsGiveAllowedJobsThatStoredSettingsRepeat) {
  const std::string dir = test::SharedPpdDir();
  if (dir.empty())
    GTEST_SKIP() << "no shared PPD folder beside the checkout, and VPRINT_SHARED_PPD names none";
  std::vector<std::string> ppds;
  for (const auto& file : std::filesystem::directory_iterator(dir)) {
    if (file.path().extension() == ".ppd") ppds.push_back(file.path().string());
  }
  std::sort(ppds.begin(), ppds.end());
  constexpr int kTrials = 12;
  constexpr int kChoicesPerTrial = 16;
  int forbidden = 0;
  int differing = 0;
  for (const std::string& ppd : ppds) {
    const std::vector<ForbiddenPair> pairs = ReadForbiddenPairs(ppd);
    std::mt19937 random(
        static_cast<uint32_t>(std::hash<std::string>{}(std::filesystem::path(ppd).filename())));
    bool differs = false;
    for (int trial = 0; trial < kTrials; ++trial) {
      Build(ppd);
      if (JobWriter().FeatureCnt <= 1) break;
      for (int choice = 0; choice < kChoicesPerTrial; ++choice) {
        Feature& feature = JobWriter().features[random() % static_cast<uint32_t>(JobWriter().FeatureCnt)];
        if (feature.FeatureKind != FeatureEntryKind::Choice || feature.pName == nullptr) continue;
        const int32_t options = static_cast<const PpdItem*>(feature.pItem)->OptionCnt;
        if (options > 0) Choose(feature, static_cast<int32_t>(random() % static_cast<uint32_t>(options)));
      }
      const JobChoices menus = PrintedJob();
      const std::vector<std::string> bad = Violations(menus, pairs);
      forbidden += bad.empty() ? 0 : 1;
      EXPECT_TRUE(bad.empty()) << ppd << " trial " << trial << ": " << bad.front();
      const JobChoices stored = StoredJob(ppd);
      EXPECT_TRUE(Violations(stored, pairs).empty()) << ppd << " trial " << trial;
      if (stored != menus) {
        differs = true;
        for (const auto& [keyword, option] : menus) {
          auto found = stored.find(keyword);
          EXPECT_TRUE(found != stored.end() && found->second == option)
              << ppd << " trial " << trial << ": *" << keyword << " " << option << " in the menus' job, "
              << (found == stored.end() ? std::string("nothing") : found->second) << " stored";
        }
      }
    }
    differing += differs ? 1 : 0;
  }
  RecordProperty("jobs_with_forbidden_pairs", forbidden);
  RecordProperty("ppds_whose_stored_job_differs", differing);
  std::printf("%zu PPDs: %d jobs with a forbidden pair, %d PPDs whose stored job differs\n", ppds.size(),
              forbidden, differing);
}

}  // namespace
}  // namespace vprint
