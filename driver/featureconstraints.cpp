// Settling constraints: each round takes back every mark, applies the
// constraints of the current choices again (in table order, as the menus
// do), and then makes one move: the feature of lowest rank among those that
// sit on a choice a constraint made unavailable gives way. A move is either
// stepping a choice on to the next available one, or, when the feature that
// sits on the forbidden choice outranks the one whose choice forbids it,
// putting that other choice out of reach for the rest of this settling so
// that it steps on instead. Every round moves a choice or puts one more
// option out of reach, and a bounded number of rounds ends the settling.
#include "driver/featureconstraints.hpp"

#include <cstring>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/token.hpp"
#include "driver/jobwriter.hpp"
#include "menu/menu.hpp"
#include "menu/menuscreen.hpp"
#include "ppd/ppd.hpp"
#include "ppd/ppdtree.hpp"

namespace vprint {

namespace {

constexpr char kInstallableGroup[] = "InstallableOptions";
// A constraint hung on a feature as a whole holds while its choice is not one of these.
constexpr char kNoConstraintOptions[] = ",None,False,";
constexpr int32_t kWholeFeature = -1;

TextMenuItem& EntryOf(const Feature& feature) {
  return feature.pMenu->pItems[feature.ItemIndex];
}

bool IsNamedChoice(const Feature& feature) {
  return feature.FeatureKind == FeatureEntryKind::Choice && feature.pName != nullptr &&
         feature.pItem != nullptr && IsFeatureKind(feature.pItem->Kind);
}

PpdItem* ItemOf(const Feature& feature) {
  return static_cast<PpdItem*>(feature.pItem);
}

PpdOption* OptionAt(const PpdItem* item, int32_t position) {
  if (item->pOptions == nullptr || position < 0 || position >= item->OptionCnt) return nullptr;
  return &item->pOptions[position];
}

// True when an option switches its feature's own constraints on.
bool SwitchesOn(const PpdOption* option) {
  return option != nullptr && option->pName != nullptr && FindToken(option->pName, kNoConstraintOptions) == 0;
}

Feature* FeatureOf(PpdRecord* record) {
  if (record->Kind == PpdKind::Group) return static_cast<PpdGroup*>(record)->pFeature;
  if (!IsFeatureKind(record->Kind)) return nullptr;
  return static_cast<PpdItem*>(record)->pFeature;
}

std::unordered_set<const PpdRecord*> InstallableRecords() {
  std::unordered_set<const PpdRecord*> records;
  WalkPpdTree(pMainGroup, [&records](PpdRecord* record) {
    if (record->Kind != PpdKind::Group || std::strcmp(record->pName, kInstallableGroup) != 0) return;
    WalkPpdTree(static_cast<PpdGroup*>(record), [&records](PpdRecord* member) { records.insert(member); });
  });
  return records;
}

// A current choice that a constraint made unavailable: the target sits on
// it because of the trigger's choice (triggerOption, or kWholeFeature for a
// constraint hung on the trigger feature as a whole).
struct Hit {
  int32_t trigger;
  int32_t triggerOption;
  int32_t target;
};

class Settling {
 public:
  explicit Settling(const Feature* kept) : kept_(kept), installable_(InstallableRecords()) {}

  ConstraintOutcome Run() {
    int32_t options = 0;
    for (int32_t i = 0; i < JobWriter().FeatureCnt; ++i) {
      if (IsNamedChoice(JobWriter().features[i])) options += ItemOf(JobWriter().features[i])->OptionCnt;
    }
    // Each round moves a choice or puts an option out of reach; a choice
    // that keeps stepping round is stopped by this bound.
    const int32_t rounds = 4 * (options + JobWriter().FeatureCnt) + 16;
    for (int32_t round = 0; round < rounds; ++round) {
      MarkRound();
      if (hits_.empty()) return {};
      if (!GiveWay()) return Conflict();
    }
    MarkRound();
    return hits_.empty() ? ConstraintOutcome{} : Conflict();
  }

 private:
  // Lower ranks keep their choice: the installable options (the one just
  // changed first), then the choice just made, then table order.
  std::pair<int, int32_t> Rank(int32_t index) const {
    const Feature& feature = JobWriter().features[index];
    const bool installable = installable_.count(feature.pItem) != 0;
    const bool kept = &feature == kept_;
    const int group = installable ? (kept ? 0 : 1) : (kept ? 2 : 3);
    return {group, index};
  }

  void MarkRound() {
    hits_.clear();
    ClearConstraintMarks();
    for (int32_t i = 0; i < JobWriter().FeatureCnt; ++i) {
      if (IsNamedChoice(JobWriter().features[i])) ApplyChoice(i);
    }
    for (const auto& [index, option] : excluded_) MarkOption(index, option, -1, kWholeFeature);
    // A feature that a constraint hides is left out of the job whatever
    // its choice: it need not move.
    std::erase_if(hits_, [](const Hit& hit) { return JobWriter().features[hit.target].pItem->State != 0; });
  }

  // The constraints that the feature's current choice switches on.
  void ApplyChoice(int32_t index) {
    PpdItem* item = ItemOf(JobWriter().features[index]);
    if (item->State != 0) return;  // hidden by a constraint: it triggers nothing
    const PpdOption* current = OptionAt(item, EntryOf(JobWriter().features[index]).Value.i);
    ShowWhatTheSetupForbids(index, current);
    if (item->pConstraints != nullptr && SwitchesOn(current)) {
      for (int32_t k = 0; k < item->ConstraintCnt; ++k) Apply(item->pConstraints[k], index, kWholeFeature);
    }
    if (current != nullptr && current->pConstraints != nullptr && current->State == 0) {
      const auto position = static_cast<int32_t>(current - item->pOptions);
      for (int32_t k = 0; k < current->ConstraintCnt; ++k) Apply(current->pConstraints[k], index, position);
    }
  }

  void Apply(const PpdConstraint& constraint, int32_t trigger, int32_t triggerOption) {
    PpdRecord* target = constraint.pItem;
    if (target == nullptr) return;
    Feature* feature = FeatureOf(target);
    if (feature == nullptr) return;  // no entry: nothing of it is chosen or written
    const auto index = static_cast<int32_t>(feature - JobWriter().features);
    if (constraint.pOptionKey == nullptr) {
      HideWhole(target, *feature);
      return;
    }
    const int position = GetPpdOptionPos(static_cast<PpdItem*>(target), constraint.pOptionKey) - 1;
    if (position < 0) return;
    if (installable_.count(target) != 0 && installable_.count(JobWriter().features[trigger].pItem) == 0) {
      // The hardware setup stays: while it holds the forbidden option, the
      // choice that forbids it is out of reach instead.
      if (EntryOf(*feature).Value.i == position) PutTriggerOutOfReach(trigger, triggerOption, index);
      return;
    }
    MarkOption(index, position, trigger, triggerOption);
  }

  // The choices that the hardware setup as it stands forbids are shown
  // unavailable, whether or not they are the current one.
  void ShowWhatTheSetupForbids(int32_t index, const PpdOption* current) {
    const PpdItem* item = ItemOf(JobWriter().features[index]);
    if (installable_.count(item) != 0) return;
    for (int32_t k = 0; k < item->OptionCnt; ++k) {
      const PpdOption& option = item->pOptions[k];
      if (&option == current) continue;
      if (SetupForbids(option.pConstraints, option.ConstraintCnt) ||
          (SwitchesOn(&option) && SetupForbids(item->pConstraints, item->ConstraintCnt)))
        MarkOption(index, k, -1, kWholeFeature);
    }
  }

  // True when one of the constraints names an installable option that is
  // the current one of its feature.
  bool SetupForbids(const PpdConstraint* constraints, int32_t count) const {
    for (int32_t k = 0; k < count; ++k) {
      const PpdConstraint& constraint = constraints[k];
      if (constraint.pItem == nullptr || constraint.pOptionKey == nullptr ||
          installable_.count(constraint.pItem) == 0)
        continue;
      const Feature* feature = FeatureOf(constraint.pItem);
      const int position =
          GetPpdOptionPos(static_cast<const PpdItem*>(constraint.pItem), constraint.pOptionKey) - 1;
      if (feature != nullptr && position >= 0 && EntryOf(*feature).Value.i == position) return true;
    }
    return false;
  }

  void HideWhole(PpdRecord* target, const Feature& feature) {
    SetPpdItemState(target, 1);
    EntryOf(feature).ItemState = MenuItemState::Hidden;
  }

  // Marks the trigger's choice unavailable: the option that forbids, or
  // every option that switches a whole-feature constraint on.
  void PutTriggerOutOfReach(int32_t trigger, int32_t triggerOption, int32_t installable) {
    const PpdItem* item = ItemOf(JobWriter().features[trigger]);
    for (int32_t k = 0; k < item->OptionCnt; ++k) {
      const bool forbidding =
          triggerOption == kWholeFeature ? SwitchesOn(&item->pOptions[k]) : k == triggerOption;
      if (forbidding) MarkOption(trigger, k, installable, kWholeFeature);
    }
  }

  void MarkOption(int32_t index, int32_t position, int32_t trigger, int32_t triggerOption) {
    PpdItem* item = ItemOf(JobWriter().features[index]);
    if (position < 0 || position >= item->OptionCnt) return;
    item->pOptions[position].State = 1;
    TextMenuItem& entry = EntryOf(JobWriter().features[index]);
    MarkStateSelection(&entry, position, false);
    if (entry.Value.i == position) hits_.push_back(Hit{trigger, triggerOption, index});
  }

  // The move of this round; false when the feature that has to move has no
  // choice left.
  bool GiveWay() {
    const Hit* chosen = nullptr;
    std::pair<int, int32_t> loserRank{-1, -1};
    bool targetMoves = true;
    for (const Hit& hit : hits_) {
      const bool target = hit.trigger < 0 || Rank(hit.target) >= Rank(hit.trigger);
      const auto rank = Rank(target ? hit.target : hit.trigger);
      if (rank > loserRank) {
        loserRank = rank;
        chosen = &hit;
        targetMoves = target;
      }
    }
    conflict_ = *chosen;
    // A trigger whose choice is already out of reach (marked this round)
    // steps on at once.
    if (!targetMoves && PutOutOfReach(chosen->trigger, chosen->triggerOption)) return true;
    TextMenuItem& entry = EntryOf(JobWriter().features[targetMoves ? chosen->target : chosen->trigger]);
    const int32_t before = entry.Value.i;
    UpdateStateSelection(&entry);
    return entry.Value.i != before;
  }

  // True when an option was newly put out of reach.
  bool PutOutOfReach(int32_t trigger, int32_t triggerOption) {
    const PpdItem* item = ItemOf(JobWriter().features[trigger]);
    bool added = false;
    for (int32_t k = 0; k < item->OptionCnt; ++k) {
      const bool forbidding =
          triggerOption == kWholeFeature ? SwitchesOn(&item->pOptions[k]) : k == triggerOption;
      if (forbidding) added = excluded_.insert({trigger, k}).second || added;
    }
    return added;
  }

  static std::string ChoiceText(int32_t index, int32_t option) {
    const PpdItem* item = ItemOf(JobWriter().features[index]);
    const int32_t position = option == kWholeFeature ? EntryOf(JobWriter().features[index]).Value.i : option;
    const PpdOption* chosen = OptionAt(item, position);
    std::string text = std::string("*") + item->pName;
    if (chosen != nullptr && chosen->pName != nullptr) text += std::string(" ") + chosen->pName;
    return text;
  }

  ConstraintOutcome Conflict() const {
    ConstraintOutcome outcome;
    outcome.settled = false;
    const int32_t target = conflict_.target;
    outcome.conflict = ChoiceText(target, kWholeFeature);
    if (conflict_.trigger >= 0) {
      outcome.conflict = ChoiceText(conflict_.trigger, conflict_.triggerOption) + " and " + outcome.conflict;
    }
    return outcome;
  }

  const Feature* kept_;
  std::unordered_set<const PpdRecord*> installable_;
  std::set<std::pair<int32_t, int32_t>> excluded_;  // (feature, option) out of reach while settling
  std::vector<Hit> hits_;
  Hit conflict_{-1, kWholeFeature, 0};
};

}  // namespace

void ClearConstraintMarks() {
  JobWriterState& writer = JobWriter();
  for (int32_t i = 0; i < writer.FeatureCnt; ++i) {
    Feature& feature = writer.features[i];
    if (feature.pItem == nullptr) continue;
    SetPpdItemState(feature.pItem, 0);
    TextMenuItem& entry = EntryOf(feature);
    entry.ItemState = MenuItemState::Normal;
    if (!IsNamedChoice(feature)) continue;
    PpdItem* item = ItemOf(feature);
    for (int32_t k = 0; k < item->OptionCnt && item->pOptions != nullptr; ++k) item->pOptions[k].State = 0;
    for (int32_t k = 0; k < entry.ChoiceCnt; ++k) MarkStateSelection(&entry, k, true);
  }
}

ConstraintOutcome SettleConstraints(const Feature* kept) {
  if (JobWriter().features == nullptr) return {};
  return Settling(kept).Run();
}

bool IsInstallableFeature(const Feature& feature) {
  return feature.pItem != nullptr && InstallableRecords().count(feature.pItem) != 0;
}

}  // namespace vprint
