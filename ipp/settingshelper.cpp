/*
 * Holds the helper modes that this program runs in a process of its own, and the calls that start
 * them. RunSettingsHelper chooses a mode from argv[1]: print the menus' settled choices, write a
 * settings file from the stored choices with given ones over them, or run the front end in a child
 * and report the queued job. ReadStoredChoices and WriteJobSettings run this program again with
 * those arguments through RunAsAccount and parse or check what it returns, so the menu state
 * exists only in the helper process.
 */
#include "ipp/settingshelper.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "backend/frontendchild.hpp"
#include "driver/features.hpp"
#include "driver/jobwriter.hpp"
#include "ipp/accountrun.hpp"
#include "menu/menu.hpp"
#include "menu/menuscreen.hpp"
#include "ppd/ppd.hpp"

namespace vprint {

namespace {

// The printer at 342 and the parser at 418 share this prefix, which keeps them in step.
constexpr char kChoiceWord[] = "choice ";

// The choices of the feature table as the menus left them.
std::vector<PpdChoice> MenuChoices() {
  JobWriterState& writer = JobWriter();
  std::vector<PpdChoice> choices;
  // Entries that are not choices, have no name or item, or whose selection lies outside the item's
  // options are skipped.
  for (int32_t i = 0; i < writer.FeatureCnt; ++i) {
    const Feature& feature = writer.features[i];
    if (feature.FeatureKind != FeatureEntryKind::Choice || feature.pName == nullptr ||
        feature.pItem == nullptr)
      continue;
    const auto* item = static_cast<const PpdItem*>(feature.pItem);
    if (feature.Selection < 0 || feature.Selection >= item->OptionCnt) continue;
    const char* option = item->pOptions[feature.Selection].pName;
    if (option != nullptr) choices.push_back({feature.pName, option});
  }
  return choices;
}

// Builds the menus of ppd and loads the stored settings into them (settled
// as the front end settles them); false when the PPD cannot be loaded.
bool LoadMenus(const char* ppd, const char* stored) {
  SetPpdWarningsQuiet(true);
  if (LoadPpdFile(ppd) != kPpdLoaded) return false;
  // An empty or "-" stored argument passes nullptr, so the menus settle on the PPD's defaults.
  RunMenu(&MainMenu, stored != nullptr && *stored != '\0' && std::strcmp(stored, "-") != 0 ? stored : nullptr,
          0);
  return true;
}

int PrintStoredChoices(int argc, char** argv) {
  // Exit status 2 means bad arguments or a PPD that cannot be loaded, and 1 means the output
  // failed.
  if (argc < 3 || !LoadMenus(argv[2], argc > 3 ? argv[3] : nullptr)) return 2;
  for (const PpdChoice& choice : MenuChoices())
    std::printf("%s%s %s\n", kChoiceWord, choice.feature.c_str(), choice.option.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int StoreJobSettings(int argc, char** argv) {
  // argv[2] is the PPD, argv[3] the stored settings, argv[4] OUT, and KEYWORD=OPTION pairs start
  // at argv[5].
  if (argc < 5 || !LoadMenus(argv[2], argv[3])) return 2;
  std::vector<std::pair<std::string, std::string>> choices;
  for (const PpdChoice& choice : MenuChoices()) choices.emplace_back(choice.feature, choice.option);
  // Each pair is split at its first '=', so the option may itself hold '='. It replaces every
  // entry of that feature or is appended, and an argument without '=' ends the run with status 2.
  for (int i = 5; i < argc; ++i) {
    const char* equals = std::strchr(argv[i], '=');
    if (equals == nullptr) return 2;
    const std::string feature(argv[i], static_cast<size_t>(equals - argv[i]));
    bool replaced = false;
    for (auto& choice : choices)
      if (choice.first == feature) {
        choice.second = equals + 1;
        replaced = true;
      }
    if (!replaced) choices.emplace_back(feature, equals + 1);
  }
  char* text = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&text, &size);
  if (memory == nullptr) return 1;
  const bool stored = StoreChoicesAsSettings(choices, memory);
  std::fclose(memory);
  const std::string settings = text != nullptr ? text : "";
  std::free(text);
  // "wx" refuses an OUT that already exists.
  FILE* out = std::fopen(argv[4], "wx");
  if (out == nullptr) return 1;
  const bool written = std::fputs(settings.c_str(), out) >= 0;
  // The result is 0 only when the settings were stored, written and the file closed.
  return std::fclose(out) == 0 && written && stored ? 0 : 1;
}

// The front end in a child of this single-threaded process, which learns
// the name of the job it queued from the front end's own state.
int QueueDocument(int argc, char** argv) {
  if (argc < 3) return 2;
  const FrontEndRun run = RunFrontEndChild(std::vector<std::string>(argv + 2, argv + argc));
  // The leading newline starts the marker on its own line even after front-end output without a
  // final newline, which is what QueuedJobOf searches for.
  if (run.queued)
    std::printf("\n%s%s/C%s\n", kQueuedMarker, run.job.spoolDir.c_str(), run.job.jobName.c_str());
  std::fflush(stdout);
  // The front end's own exit status is passed on.
  return run.status;
}

}  // namespace

bool RunSettingsHelper(int argc, char** argv, int* status) {
  if (argc < 2) return false;
  if (std::strcmp(argv[1], kStoredChoicesArg) == 0) {
    *status = PrintStoredChoices(argc, argv);
    return true;
  }
  if (std::strcmp(argv[1], kQueueDocumentArg) == 0) {
    *status = QueueDocument(argc, argv);
    return true;
  }
  if (std::strcmp(argv[1], kJobSettingsArg) == 0) {
    *status = StoreJobSettings(argc, argv);
    return true;
  }
  // When argv names no mode, *status is left untouched.
  return false;
}

bool ReadStoredChoices(const std::string& program, const std::string& ppd, const std::string& stored,
                       std::vector<PpdChoice>& choices, std::string& error) {
  std::string output;
  // An empty stored value is passed as "-", so the output path keeps its position in the argument
  // list.
  const std::vector<std::string> args{program, kStoredChoicesArg, ppd, stored.empty() ? "-" : stored};
  // Stored choices are read as this process's own user and group.
  const ProcessAccount self{false, getuid(), getgid(), ""};
  if (RunAsAccount(args, EnvironmentWithout({}), "/", self, output) != 0) {
    error = output;
    return false;
  }
  // The caller's choices are cleared only after the helper succeeded.
  choices.clear();
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(kChoiceWord, 0) != 0) continue;
    std::istringstream words(line.substr(sizeof kChoiceWord - 1));
    PpdChoice choice;
    // Lines without both a feature and an option word are dropped, so neither word can contain
    // whitespace.
    if (words >> choice.feature >> choice.option) choices.push_back(choice);
  }
  return true;
}

bool WriteJobSettings(const std::string& program, const std::string& ppd, const std::string& stored,
                      const std::vector<PpdChoice>& choices, const std::string& out, std::string& error,
                      const ProcessAccount& account) {
  std::vector<std::string> args{program, kJobSettingsArg, ppd, stored.empty() ? "-" : stored, out};
  for (const PpdChoice& choice : choices) args.push_back(choice.feature + "=" + choice.option);
  std::string output;
  if (RunAsAccount(args, EnvironmentWithout({}), "/", account, output) != 0) {
    // A helper that fails silently still yields a message.
    error = output.empty() ? "cannot write the job's settings" : output;
    return false;
  }
  return true;
}

}  // namespace vprint
