// The structure pass: walks the entries once and builds the tree of groups,
// features and options. Groups nest through an explicit stack of frames, so
// no file, however deeply it nests its groups, can exhaust the call stack.
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "ppd/ppdpasses.hpp"
#include "ppd/ppdstore.hpp"

namespace vprint {

namespace {

using ppdstore::Warn;

constexpr char kWarnMissingOptionName[] = "%s[%i]: missing option name";
constexpr char kWarnMissingOptionValue[] = "%s[%i]: missing option value";
constexpr char kWarnMissingCloseUI[] = "%s[%i]: missing CloseUI for %s";
constexpr char kWarnUndefinedUiType[] = "%s[%i]: undefined UI type %s";
constexpr char kWarnMissingOpenUI[] = "%s[%i]: missing OpenUI for %s";
constexpr char kWarnMissingCloseGroup[] = "%s[%i]: missing CloseGroup or CloseSubGroup for %s";
constexpr char kWarnTooManyOptions[] = "%s[%i]: too many options for %s";
constexpr char kWarnTooManyMembers[] = "%s[%i]: too many members for %s";
constexpr char kWarnOpenedAgain[] = "%s[%i]: %s opened again; the first one is kept";

// The UI types, numbered as the feature kinds 0 to 3.
constexpr std::string_view kUiTypes[] = {"PickOne", "Boolean", "Text", "Number"};

// One level of the group tree while it is being read.
struct Frame {
  explicit Frame(PpdGroup* owner) : group(owner) {}
  PpdGroup* group;
  PpdItem* recent = nullptr;  // the feature opened most recently at this level
  bool featureOpen = false;
  bool subGroupOpened = false;
  bool tooManyMembers = false;
  bool tooManyOptions = false;
  std::vector<PpdOption> options;   // collected for the open feature
  std::vector<PpdRecord*> members;  // collected for the group
};

// Cuts a value in place at the first of the given characters; "" for null.
char* CutAt(char* value, const char* stops) {
  if (value == nullptr) return const_cast<char*>("");
  value[std::strcspn(value, stops)] = '\0';
  return value;
}
constexpr char kWordEnd[] = " \t\n\r";
constexpr char kGroupNameEnd[] = "/ \t\n\r";

PpdKind KindOfUiType(const char* value, bool* known) {
  std::string_view word(value, std::strcspn(value, kWordEnd));
  for (size_t i = 0; i < std::size(kUiTypes); ++i) {
    if (word == kUiTypes[i]) {
      *known = true;
      return static_cast<PpdKind>(i);
    }
  }
  *known = false;
  return PpdKind::PickOne;
}

// The leading integer of an OrderDependency value, kept within 32 bits.
int32_t LeadingOrder(const char* value) {
  if (value == nullptr) return 0;
  long long order = std::strtoll(value, nullptr, 10);
  if (order > INT32_MAX) return INT32_MAX;
  if (order < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(order);
}

void AttachOptions(PpdItem* item, const std::vector<PpdOption>& options) {
  item->OptionCnt = static_cast<int32_t>(options.size());
  item->pOptions = nullptr;
  if (options.empty()) return;
  item->pOptions = ppdstore::AllocateArray<PpdOption>(options.size());
  std::memcpy(static_cast<void*>(item->pOptions), options.data(), sizeof(PpdOption) * options.size());
}

void AttachMembers(PpdGroup* group, const std::vector<PpdRecord*>& members) {
  group->MemberCnt = static_cast<int32_t>(members.size());
  group->pMembers = nullptr;
  if (members.empty()) return;
  group->pMembers = ppdstore::AllocateArray<PpdRecord*>(members.size());
  std::memcpy(static_cast<void*>(group->pMembers), members.data(), sizeof(PpdRecord*) * members.size());
}

class StructurePass {
 public:
  StructurePass(PpdEntry* entries, int32_t count, PpdGroup* root) : entries_(entries), count_(count) {
    frames_.emplace_back(root);
  }

  int Run() {
    for (int32_t i = 0; i < count_; ++i) {
      if (Handle(entries_[i]) != kPpdLoaded) return kPpdFaulty;
    }
    // Groups whose CloseGroup never came, and the root, get what they hold.
    while (frames_.size() > 1) CloseFrame();
    FinishFrame(frames_.back());
    return kPpdLoaded;
  }

 private:
  Frame& Top() { return frames_.back(); }
  bool AtRoot() const { return frames_.size() == 1; }

  int Handle(PpdEntry& entry) {
    switch (entry.EntryType) {
      case PpdEntryType::Plain:
        HandlePlain(entry);
        return kPpdLoaded;
      case PpdEntryType::OpenUI:
      case PpdEntryType::JCLOpenUI:
        return HandleOpenUI(entry);
      case PpdEntryType::CloseUI:
      case PpdEntryType::JCLCloseUI:
        HandleCloseUI(entry);
        return kPpdLoaded;
      case PpdEntryType::End:
        entry.flUsed = 1;
        return kPpdLoaded;
      case PpdEntryType::OrderDependency:
        HandleOrder(entry);
        return kPpdLoaded;
      case PpdEntryType::UIConstraints:
      case PpdEntryType::NonUIConstraints:
        return kPpdLoaded;  // left for the constraint pass
      case PpdEntryType::OpenGroup:
      case PpdEntryType::OpenSubGroup:
        HandleOpenGroup(entry);
        return kPpdLoaded;
      case PpdEntryType::CloseGroup:
      case PpdEntryType::CloseSubGroup:
        HandleCloseGroup(entry);
        return kPpdLoaded;
      case PpdEntryType::Query:
      case PpdEntryType::Default:
        HandleQueryOrDefault(entry);
        return kPpdLoaded;
    }
    return kPpdLoaded;
  }

  // Only the open feature's own lines are its options; every other plain
  // line is a plain keyword line, wherever it stands.
  void HandlePlain(PpdEntry& entry) {
    Frame& frame = Top();
    if (frame.featureOpen && std::strcmp(entry.pKeyword, frame.recent->pName) == 0) {
      AddOption(entry, frame);
    } else {
      CountPlainLine(entry);
    }
  }

  void AddOption(PpdEntry& entry, Frame& frame) {
    entry.flUsed = 1;
    if (entry.pOptionKey == nullptr) {
      Warn(kWarnMissingOptionName, entry.LineNo);
      return;
    }
    if (entry.pValue == nullptr) {
      Warn(kWarnMissingOptionValue, entry.LineNo);
      return;
    }
    if (frame.options.size() >= ppdstore::kMaxCollected) {
      if (!frame.tooManyOptions) Warn(kWarnTooManyOptions, entry.LineNo, frame.recent->pName);
      frame.tooManyOptions = true;
      return;
    }
    PpdOption option{};
    option.pName = entry.pOptionKey;
    option.pLabel = entry.pTranslation != nullptr ? entry.pTranslation : entry.pOptionKey;
    option.Kind = PpdKind::Option;
    option.pCode = entry.pValue;
    frame.options.push_back(option);
  }

  // Plain keyword lines count their values now; the constraint pass attaches
  // them. A keyword that is also a feature's or group's keeps no values.
  void CountPlainLine(PpdEntry& entry) {
    PpdRecord* record = RecordOfPlainLine(entry.pKeyword);
    if (record == nullptr) return;
    if (record->pName == nullptr) {  // new: a plain keyword
      record->pName = entry.pKeyword;
      record->Kind = PpdKind::PlainKeyword;
    }
    if (record->Kind != PpdKind::PlainKeyword) return;
    ++static_cast<PpdItem*>(record)->OptionCnt;
    entry.pOwner = record;  // saves the constraint pass a second lookup
  }

  // Plain lines often come in runs of one keyword (fonts, translations), so
  // the record of the previous one is tried first. A keyword's record never
  // moves or leaves the table during the load, so it stays valid.
  PpdRecord* RecordOfPlainLine(const char* keyword) {
    if (lastPlainRecord_ != nullptr && std::strcmp(lastPlainKeyword_, keyword) == 0) return lastPlainRecord_;
    PpdRecord* record = ppdstore::FindOrCreate(keyword);
    lastPlainKeyword_ = keyword;
    lastPlainRecord_ = record;
    return record;
  }

  int HandleOpenUI(PpdEntry& entry) {
    if (entry.pOptionKey == nullptr || entry.pValue == nullptr) return kPpdFaulty;
    Frame& frame = Top();
    if (frame.featureOpen) {
      Warn(kWarnMissingCloseUI, entry.LineNo, frame.recent->pName);
      AttachOptions(frame.recent, frame.options);
    }
    entry.flUsed = 1;
    PpdItem* item = FeatureRecord(entry.pOptionKey);
    if (item == nullptr) return kPpdLoaded;
    // A feature opened a second time would get a second menu entry and a
    // second, conflicting block in the job: its lines are read into a record
    // that belongs to nothing.
    const bool openedAgain = item->pUiType != nullptr;
    if (openedAgain) {
      Warn(kWarnOpenedAgain, entry.LineNo, entry.pOptionKey);
      item = static_cast<PpdItem*>(ppdstore::CreateDetached());
    }
    bool known = false;
    item->pUiType = entry.pValue;
    item->Kind = KindOfUiType(entry.pValue, &known);
    if (!known) Warn(kWarnUndefinedUiType, entry.LineNo, entry.pOptionKey);
    item->pName = entry.pOptionKey;
    item->pLabel = entry.pTranslation != nullptr ? entry.pTranslation : entry.pOptionKey;
    item->OptionCnt = 0;
    item->pOptions = nullptr;
    item->flJcl = entry.EntryType == PpdEntryType::JCLOpenUI ? 1 : 0;
    frame.options.clear();
    frame.tooManyOptions = false;
    if (!openedAgain) AddMember(frame, item, entry.LineNo);
    frame.recent = item;
    frame.featureOpen = true;
    return kPpdLoaded;
  }

  // The keyword's record, reused when it exists (for example made by earlier
  // plain lines). A group of the same name (OpenGroup: Finishing before
  // OpenUI *Finishing) gives up the table slot: lookups by keyword, such as
  // those of constraint lines, must find the feature.
  static PpdItem* FeatureRecord(const char* keyword) {
    PpdRecord* record = ppdstore::TakeSlotFromGroup(keyword);
    if (record == nullptr) record = ppdstore::FindOrCreate(keyword);
    return static_cast<PpdItem*>(record);
  }

  void AddMember(Frame& frame, PpdRecord* record, int32_t lineNo) {
    if (frame.members.size() >= ppdstore::kMaxCollected) {
      if (!frame.tooManyMembers) Warn(kWarnTooManyMembers, lineNo, frame.group->pName);
      frame.tooManyMembers = true;
      return;
    }
    frame.members.push_back(record);
  }

  void HandleCloseUI(PpdEntry& entry) {
    entry.flUsed = 1;
    const char* named = CutAt(entry.pValue, kWordEnd);
    if (named[0] != '\0') ++named;  // past the "*"
    Frame& frame = Top();
    if (frame.featureOpen) {
      if (std::strcmp(named, frame.recent->pName) != 0)
        Warn(kWarnMissingOpenUI, entry.LineNo, frame.recent->pName);
    } else {
      Warn(kWarnMissingOpenUI, entry.LineNo, frame.recent != nullptr ? frame.recent->pName : "");
    }
    if (frame.recent != nullptr) AttachOptions(frame.recent, frame.options);
    frame.featureOpen = false;
  }

  void HandleOrder(PpdEntry& entry) {
    entry.flUsed = 1;
    Frame& frame = Top();
    if (frame.featureOpen) {
      frame.recent->Order = LeadingOrder(entry.pValue);
    } else {
      Warn(kWarnMissingOpenUI, entry.LineNo, "OrderDependency");
    }
  }

  void HandleOpenGroup(PpdEntry& entry) {
    char* name = CutAt(entry.pValue, kGroupNameEnd);
    Frame& frame = Top();
    if (!AtRoot() && frame.subGroupOpened) Warn(kWarnMissingCloseGroup, entry.LineNo, frame.group->pName);
    entry.flUsed = 1;
    frame.subGroupOpened = true;
    PpdGroup* group = NewPpdGroup(name);
    AddMember(frame, group, entry.LineNo);
    frames_.emplace_back(group);
  }

  // A group name always gets a record of its own, so that the groups form
  // a tree: a name met again (or already a feature's) is kept out of the table.
  static PpdGroup* NewPpdGroup(char* name) {
    PpdRecord* record = ppdstore::Find(name) == nullptr ? ppdstore::FindOrCreate(name) : nullptr;
    if (record == nullptr) record = ppdstore::CreateDetached();
    auto* group = static_cast<PpdGroup*>(record);
    group->pName = name;
    group->pLabel = GenGroupLabel(name);
    ppdstore::Adopt(group->pLabel);
    group->Kind = PpdKind::Group;
    return group;
  }

  void HandleCloseGroup(PpdEntry& entry) {
    entry.flUsed = 1;
    const char* name = CutAt(entry.pValue, kGroupNameEnd);
    if (std::strcmp(name, Top().group->pName) != 0)
      Warn(kWarnMissingCloseGroup, entry.LineNo, Top().group->pName);
    // At the root, the lines that follow are read as if at the root.
    if (!AtRoot()) CloseFrame();
  }

  void HandleQueryOrDefault(PpdEntry& entry) {
    entry.flUsed = 1;
    char* value = entry.pValue != nullptr ? CutAt(entry.pValue, kWordEnd) : nullptr;
    Frame& frame = Top();
    PpdItem* item = frame.featureOpen ? frame.recent : ppdstore::AsItem(ppdstore::Find(entry.pKeyword));
    if (item == nullptr) return;
    if (entry.EntryType == PpdEntryType::Query) {
      item->pQuery = value;
    } else {
      item->pDefault = value;
    }
  }

  // A group's end: a feature still open keeps the options read so far.
  void FinishFrame(Frame& frame) {
    if (frame.featureOpen) AttachOptions(frame.recent, frame.options);
    frame.featureOpen = false;
    AttachMembers(frame.group, frame.members);
  }

  void CloseFrame() {
    FinishFrame(Top());
    frames_.pop_back();
  }

  PpdEntry* entries_;
  int32_t count_;
  std::vector<Frame> frames_;
  const char* lastPlainKeyword_ = nullptr;  // keyword of the previous plain line
  PpdRecord* lastPlainRecord_ = nullptr;    // and its record
};

}  // namespace

int RunStructurePass(PpdEntry* entries, int32_t count, PpdGroup* root) {
  return StructurePass(entries, count, root).Run();
}

}  // namespace vprint
