#include "tests/support/featuretable.hpp"

#include <vector>

#include "common/pool.hpp"
#include "driver/jobwriter.hpp"
#include "ppd/ppd.hpp"

namespace vprint {

namespace {

Feature* pBuiltTable = nullptr;  // the table this module made, if any

// PickOne and Boolean features below the group, depth-first in member order.
// A group met again on the current path is not entered twice.
void CollectChoices(PpdGroup* group, std::vector<PpdItem*>& out, std::vector<PpdGroup*>& path) {
  for (PpdGroup* open : path) {
    if (open == group) return;
  }
  path.push_back(group);
  for (int32_t i = 0; i < group->MemberCnt; ++i) {
    PpdRecord* member = group->pMembers[i];
    if (member->Kind == PpdKind::Group) {
      CollectChoices(static_cast<PpdGroup*>(member), out, path);
    } else if (IsChoiceKind(member->Kind)) {
      out.push_back(static_cast<PpdItem*>(member));
    }
  }
  path.pop_back();
}

}  // namespace

void ReleaseFeatureTable() {
  if (pBuiltTable == nullptr) return;
  if (features == pBuiltTable) {
    features = nullptr;
    FeatureCnt = 0;
    FeatureI = 0;
  }
  PutMem(pBuiltTable);
  pBuiltTable = nullptr;
}

void BuildFeatureTable(int32_t copies) {
  ReleaseFeatureTable();
  std::vector<PpdItem*> choices;
  std::vector<PpdGroup*> path;
  if (pMainGroup != nullptr) CollectChoices(pMainGroup, choices, path);
  const auto count = static_cast<int32_t>(choices.size());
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
  features = pBuiltTable;
  FeatureCnt = count + 1;
  FeatureI = count + 1;
}

}  // namespace vprint
