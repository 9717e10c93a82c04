// Loads every real PPD file of the shared corpus and checks what can be
// checked without a reference: the load result, the features and their
// option counts against the file's own lines, the defaults, and vpoptions.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ppd/ppd.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  std::string dir = test::SharedPpdDir();
  if (dir.empty()) return files;
  for (const std::string& name : test::ListDir(dir)) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".ppd") files.push_back(dir + "/" + name);
  }
  return files;
}

// What the file's lines say, counted independently of the parser: each
// OpenUI or JCLOpenUI keyword with the number of its own option lines
// (lines "*Keyword Option...:" before the next CloseUI).
struct LineCounts {
  int openUiLines = 0;
  std::map<std::string, int> options;
  std::map<std::string, int> openings;  // keywords opened more than once are not compared
};

bool StartsWith(const std::string& line, const std::string& prefix) {
  return line.compare(0, prefix.size(), prefix) == 0;
}

LineCounts CountLines(const std::string& text) {
  static const std::regex openUi(R"(^\*(JCL)?OpenUI[ \t]+\*?([^/: \t]+))");
  static const std::regex optionLine(R"(^\*([^ \t/:]+)[ \t]+[^ \t].*:)");
  LineCounts counts;
  std::istringstream in(text);
  std::string line;
  std::string open;
  std::smatch match;
  while (std::getline(in, line)) {
    if (std::regex_search(line, match, openUi)) {
      ++counts.openUiLines;
      open = match[2];
      counts.options[open] = 0;
      ++counts.openings[open];
    } else if (StartsWith(line, "*CloseUI") || StartsWith(line, "*JCLCloseUI")) {
      open.clear();
    } else if (!open.empty() && std::regex_search(line, match, optionLine) && match[1] == open) {
      ++counts.options[open];
    }
  }
  return counts;
}

// Features reached from the root, depth-first.
std::vector<const PpdItem*> TreeFeatures() {
  std::vector<const PpdItem*> features;
  std::vector<const PpdRecord*> pending{pMainGroup};
  while (!pending.empty()) {
    const PpdRecord* record = pending.back();
    pending.pop_back();
    if (record->Kind == PpdKind::Group) {
      const auto* group = static_cast<const PpdGroup*>(record);
      for (int32_t i = 0; i < group->MemberCnt; ++i) pending.push_back(group->pMembers[i]);
    } else {
      features.push_back(static_cast<const PpdItem*>(record));
    }
  }
  return features;
}

TEST(PpdCorpusTest, EveryRealPpdLoadsAsItsLinesDescribe) {
  std::vector<std::string> files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << "no shared PPD folder beside the checkout, and VPRINT_SHARED_PPD names none";
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    testing::internal::CaptureStderr();
    int result = LoadPpdFile(path.c_str());
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, kPpdLoaded);
    LineCounts counts = CountLines(test::ReadFile(path));
    std::vector<const PpdItem*> features = TreeFeatures();
    EXPECT_EQ(static_cast<int>(features.size()), counts.openUiLines);
    for (const PpdItem* feature : features) {
      if (counts.openings[feature->pName] == 1) {
        EXPECT_EQ(feature->OptionCnt, counts.options[feature->pName]) << feature->pName;
      }
      if (!IsChoiceKind(feature->Kind)) continue;
      // "Unknown" is the file's way of naming no default: the first option stands in.
      if (feature->pDefault != nullptr && std::string(feature->pDefault) != "Unknown") {
        EXPECT_GT(GetPpdOptionPos(feature, feature->pDefault), 0)
            << feature->pName << " " << feature->pDefault;
      }
      EXPECT_TRUE(feature->DefaultPos >= 1 &&
                  (feature->DefaultPos <= feature->OptionCnt || feature->OptionCnt == 0));
    }
    ReleasePpdStore();
    for (const char* flag : {"", "-c"}) {
      std::vector<std::string> argv{test::BinPath("vpoptions")};
      if (*flag != '\0') argv.emplace_back(flag);
      argv.push_back(path);
      test::RunResult run = test::Run(argv);
      EXPECT_EQ(run.status, 0) << flag << run.err;
      if (*flag == '\0') {
        EXPECT_FALSE(run.out.empty());
      }
    }
  }
}

}  // namespace
}  // namespace vprint
