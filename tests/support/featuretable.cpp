/*
 * Builds a job writer feature table straight from the loaded option tree. Choice records gathered
 * depth-first each get a Choice entry, followed by a copies entry and an End entry. The table is
 * installed in the shared JobWriter state, and ReleaseFeatureTable frees only a table made here.
 */
#include "tests/support/featuretable.hpp"

#include <vector>

#include "common/pool.hpp"
#include "driver/jobwriter.hpp"
#include "ppd/ppd.hpp"
#include "ppd/ppdtree.hpp"

namespace vprint {

namespace {

Feature* pBuiltTable = nullptr;  // the table this module made, if any

// PickOne and Boolean features below the root, depth-first in file order.
std::vector<PpdItem*> CollectChoices() {
  std::vector<PpdItem*> choices;
  WalkPpdTree(pMainGroup, [&choices](PpdRecord* record) {
    if (IsChoiceKind(record->Kind)) choices.push_back(static_cast<PpdItem*>(record));
  });
  return choices;
}

}  // namespace

void ReleaseFeatureTable() {
  JobWriterState& writer = JobWriter();
  if (pBuiltTable == nullptr) return;
  // The writer's fields are cleared only while they still point at this table, so a table
  // installed by other code is left alone.
  if (writer.features == pBuiltTable) {
    writer.features = nullptr;
    writer.FeatureCnt = 0;
    writer.FeatureI = 0;
  }
  PutMem(pBuiltTable);
  pBuiltTable = nullptr;
}

void BuildFeatureTable(int32_t copies) {
  JobWriterState& writer = JobWriter();
  ReleaseFeatureTable();
  const std::vector<PpdItem*> choices = CollectChoices();
  const auto count = static_cast<int32_t>(choices.size());
  // Two slots beyond the choices: with 3 choices, entries 0 to 2 are Choice, 3 is Copies and 4 is
  // End, and FeatureCnt and FeatureI become 4.
  pBuiltTable = GetMemOf<Feature>(count + 2);
  for (PpdItem* item : choices) item->pFeature = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    PpdItem* item = choices[i];
    Feature& entry = pBuiltTable[i];
    entry.pName = item->pName;
    entry.pItem = item;
    entry.FeatureKind = FeatureEntryKind::Choice;
    entry.ItemIndex = i;
    entry.Selection = item->DefaultPos - 1;
    // A feature listed in two groups keeps the link to its first entry.
    if (item->pFeature == nullptr) item->pFeature = &entry;
  }
  Feature& copiesEntry = pBuiltTable[count];
  copiesEntry.FeatureKind = FeatureEntryKind::Copies;
  copiesEntry.ItemIndex = count;
  copiesEntry.Selection = copies;
  pBuiltTable[count + 1].FeatureKind = FeatureEntryKind::End;
  writer.features = pBuiltTable;
  writer.FeatureCnt = count + 1;
  writer.FeatureI = count + 1;
}

}  // namespace vprint
