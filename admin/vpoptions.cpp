/*
 * Loads a PPD file with the suite's parser and prints either its choice features or its stored
 * constraints. ChoiceFeatures walks the parsed tree from pMainGroup, and OptionOwners maps each
 * option record back to its feature so that a constraint hung on an option prints its feature
 * keyword first. PrintPpdConstraints goes through the parser's entry list in file order, pairing
 * each consumed constraint line with the next unprinted slot of its owner's array. VpoptionsMain
 * checks the command line, resolves the path in the user's directory, loads the file and refuses
 * one that holds no entries.
 */
#include "admin/vpoptions.hpp"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/errors.hpp"
#include "common/paths.hpp"
#include "common/vprintbase.hpp"
#include "ppd/ppd.hpp"
#include "ppd/ppdtree.hpp"

namespace vprint {

namespace {

constexpr char kUsage[] = "usage: vpoptions [-c] FILE.ppd\n";
constexpr char kMsgNotPpd[] = "vpoptions: %s is not a PPD file: it holds no *Keyword line\n";

// The PickOne and Boolean features below the root, depth-first in file order.
std::vector<const PpdItem*> ChoiceFeatures() {
  std::vector<const PpdItem*> features;
  WalkPpdTree(pMainGroup, [&features](const PpdRecord* record) {
    if (IsChoiceKind(record->Kind)) features.push_back(static_cast<const PpdItem*>(record));
  });
  return features;
}

// The feature that holds each option record, for constraints hung on options.
std::unordered_map<const PpdRecord*, const PpdItem*> OptionOwners() {
  std::unordered_map<const PpdRecord*, const PpdItem*> owners;
  for (const PpdItem* feature : ChoiceFeatures()) {
    // Keys are the addresses of the records inside each feature's pOptions array, so only those
    // exact records are found.
    for (int32_t i = 0; i < feature->OptionCnt; ++i) owners[&feature->pOptions[i]] = feature;
  }
  return owners;
}

void PrintConstraintLine(FILE* out, const PpdRecord* owner, const PpdConstraint& constraint,
                         const std::unordered_map<const PpdRecord*, const PpdItem*>& owners) {
  // An owner not in the map is not an option record, so it prints as a keyword alone.
  auto feature = owners.find(owner);
  if (feature != owners.end()) {
    std::fprintf(out, "*%s %s", feature->second->pName, owner->pName);
  } else {
    std::fprintf(out, "*%s", owner->pName);
  }
  std::fprintf(out, " *%s", constraint.pKeyword);
  if (constraint.pOptionKey != nullptr) std::fprintf(out, " %s", constraint.pOptionKey);
  std::fputc('\n', out);
}

}  // namespace

void PrintPpdFeatures(FILE* out) {
  for (const PpdItem* feature : ChoiceFeatures()) {
    std::fprintf(out, "%s/%s:", feature->pName, feature->pLabel);
    for (int32_t i = 0; i < feature->OptionCnt; ++i) {
      const char* name = feature->pOptions[i].pName;
      // DefaultPos counts from 1: with DefaultPos 2 and choices 300dpi, 600dpi the line ends
      // "300dpi *600dpi".
      std::fprintf(out, " %s%s", i + 1 == feature->DefaultPos ? "*" : "", name != nullptr ? name : "");
    }
    std::fputc('\n', out);
  }
}

void PrintPpdConstraints(FILE* out) {
  // The stored constraints are the constraint lines the passes consumed; each
  // owner's array holds its constraints in the order of those lines.
  const auto owners = OptionOwners();
  std::unordered_map<const PpdRecord*, int32_t> printed;
  const PpdEntry* entries = PpdEntryList();
  for (int32_t i = 0; i < PpdEntryCount(); ++i) {
    const PpdEntry& entry = entries[i];
    bool isConstraint =
        entry.EntryType == PpdEntryType::UIConstraints || entry.EntryType == PpdEntryType::NonUIConstraints;
    // Lines the parser did not use or did not attach to an owner have no stored constraint.
    if (!isConstraint || entry.flUsed == 0 || entry.pOwner == nullptr) continue;
    int32_t& index = printed[entry.pOwner];
    // The per-owner counter never reads past ConstraintCnt.
    if (index >= entry.pOwner->ConstraintCnt) continue;
    PrintConstraintLine(out, entry.pOwner, entry.pOwner->pConstraints[index++], owners);
  }
}

int VpoptionsMain(int argc, char** argv) {
  SetMyName("vpoptions");
  bool constraints = argc == 3 && std::strcmp(argv[1], "-c") == 0;
  // argc must be 2, or 3 when "-c" comes first; an empty file name is refused.
  if (argc != 2 + (constraints ? 1 : 0) || argv[argc - 1][0] == '\0') {
    std::fputs(kUsage, stderr);
    return 1;
  }
  // Run through the command wrapper, a relative name is the user's.
  const std::string userPath = InUserDirectory(argv[argc - 1]);
  const char* path = userPath.c_str();
  int result = LoadPpdFile(path);
  // The parser has already printed the reason for this result.
  if (result == kPpdCannotOpen) return 1;  // the parser has reported it
  if (result != kPpdLoaded) {
    std::fprintf(stderr, kMsgPpdErrors, path);
    return 1;
  }
  // A file that loads but yields no entries is rejected.
  if (PpdEntryCount() == 0) {
    std::fprintf(stderr, kMsgNotPpd, path);
    return 1;
  }
  if (constraints) {
    PrintPpdConstraints(stdout);
  } else {
    PrintPpdFeatures(stdout);
  }
  // A failed flush of standard output turns into exit status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace vprint
