// The constraint pass: attaches the values of plain keywords and stores the
// constraints between options. The first walk checks each constraint line
// and parks its record on the entry while counting per owner; the second
// walk moves the parked records into exactly sized arrays, in file order.
#include <strings.h>

#include <array>
#include <cstring>

#include "common/pool.hpp"
#include "ppd/ppdpasses.hpp"
#include "ppd/ppdstore.hpp"

namespace vprint {

namespace {

using ppdstore::Warn;

constexpr char kWarnMissingKeyword[] = "%s[%i]: missing keyword";
constexpr char kWarnUndefinedSymbol[] = "%s[%i]: referenced undefined symbol %s";
constexpr char kWarnUndefinedOption[] = "%s[%i]: undefined option %s";

constexpr int kConstraintWords = 4;  // words of a constraint line that are read
// Blank, tab, carriage return and line feed separate the words of a
// constraint line; a NUL ends the line. One table lookup per byte: these
// lines are short but numerous.
struct WordBytes {
  bool separates[256] = {};
  bool endsWord[256] = {};
  constexpr WordBytes() {
    for (unsigned char c : {' ', '\t', '\r', '\n'}) separates[c] = endsWord[c] = true;
    endsWord[0] = true;
  }
};
constexpr WordBytes kWordBytes;
bool IsWordSeparator(char c) {
  return kWordBytes.separates[static_cast<unsigned char>(c)];
}
bool EndsWord(char c) {
  return kWordBytes.endsWord[static_cast<unsigned char>(c)];
}

bool IsConstraint(PpdEntryType type) {
  return type == PpdEntryType::UIConstraints || type == PpdEntryType::NonUIConstraints;
}

// The two keywords and their options named by a constraint line.
// Each word is NUL-terminated in place; its length is kept for the lookups.
struct ConstraintWords {
  char* keyword1 = nullptr;
  char* option1 = nullptr;
  char* keyword2 = nullptr;
  char* option2 = nullptr;
  size_t keyword1Length = 0;
  size_t option1Length = 0;
  size_t keyword2Length = 0;
  size_t option2Length = 0;
};

// Splits the value in place and reads its first four words. A keyword beyond
// the second is ignored; an option word before any keyword too.
ConstraintWords ReadConstraintWords(char* value) {
  ConstraintWords words;
  int keywords = 0;
  char* cursor = value;
  for (int read = 0; cursor != nullptr && read < kConstraintWords; ++read) {
    while (IsWordSeparator(*cursor)) ++cursor;
    if (*cursor == '\0') break;
    char* word = cursor;
    while (!EndsWord(*cursor)) ++cursor;
    auto length = static_cast<size_t>(cursor - word);
    if (*cursor != '\0') *cursor++ = '\0';
    if (word[0] == '*') {
      if (keywords == 0) {
        words.keyword1 = word + 1;
        words.keyword1Length = length - 1;
      } else if (keywords == 1) {
        words.keyword2 = word + 1;
        words.keyword2Length = length - 1;
      }
      ++keywords;
    } else if (keywords == 1) {
      words.option1 = word;
      words.option1Length = length;
    } else if (keywords >= 2) {
      words.option2 = word;
      words.option2Length = length;
    }
  }
  return words;
}

// Constraint lines come in runs that name the same few features and
// options (each pair usually twice, once from either side), so the pass
// remembers its latest answers: a hit costs one string comparison instead of
// a hash, a probe and, for options, a walk through the option array. The
// table does not change during the pass, so absent keywords are remembered
// too.
template <class Owner, class Result>
class RecentAnswers {
 public:
  // The remembered answer for (owner, key of that length), or false when
  // there is none.
  bool Recall(const Owner* owner, const char* key, size_t length, Result** result) const {
    for (const Answer& answer : answers_) {
      if (answer.length == length && answer.key != nullptr && answer.owner == owner &&
          std::memcmp(answer.key, key, length) == 0) {
        *result = answer.result;
        return true;
      }
    }
    return false;
  }
  // key must stay valid for the pass (it points into the file buffer).
  void Remember(const Owner* owner, const char* key, size_t length, Result* result) {
    answers_[next_] = Answer{owner, key, length, result};
    next_ = (next_ + 1) % answers_.size();
  }

 private:
  struct Answer {
    const Owner* owner = nullptr;
    const char* key = nullptr;
    size_t length = 0;
    Result* result = nullptr;
  };
  std::array<Answer, 8> answers_{};
  size_t next_ = 0;
};

// Constraint lines name options without regard to letter case ("*Jog true"
// for the option True), as other readers of these files take them: an exact
// match wins, else the first option whose name differs only in case.
PpdOption* FindOptionIgnoringCase(PpdItem* item, const char* optionKey) {
  if (item->pOptions == nullptr) return nullptr;
  for (int32_t i = 0; i < item->OptionCnt; ++i) {
    const char* name = item->pOptions[i].pName;
    if (name != nullptr && strcasecmp(name, optionKey) == 0) return &item->pOptions[i];
  }
  return nullptr;
}

// The lookups of one constraint pass, with its latest answers.
class ConstraintLookups {
 public:
  PpdRecord* FindKeyword(const char* keyword, size_t length) {
    PpdRecord* record = nullptr;
    if (keywords_.Recall(nullptr, keyword, length, &record)) return record;
    record = ppdstore::Find(keyword);
    keywords_.Remember(nullptr, keyword, length, record);
    return record;
  }

  // The option of the record by that keyword; null for a record that is not
  // a feature or plain keyword.
  PpdOption* FindOption(PpdRecord* record, const char* optionKey, size_t length) {
    PpdItem* item = ppdstore::AsItem(record);
    if (item == nullptr) return nullptr;
    PpdOption* option = nullptr;
    if (options_.Recall(item, optionKey, length, &option)) return option;
    option = FindPpdOption(item, optionKey);
    if (option == nullptr) option = FindOptionIgnoringCase(item, optionKey);
    options_.Remember(item, optionKey, length, option);
    return option;
  }

 private:
  RecentAnswers<void, PpdRecord> keywords_;
  RecentAnswers<PpdItem, PpdOption> options_;
};

// The record the constraint hangs on, or null when the line is dropped.
PpdRecord* ConstraintOwner(const PpdEntry& entry, const ConstraintWords& words, ConstraintLookups& lookups) {
  PpdRecord* first = lookups.FindKeyword(words.keyword1, words.keyword1Length);
  if (first == nullptr) {
    Warn(kWarnUndefinedSymbol, entry.LineNo, words.keyword1);
    return nullptr;
  }
  if (IsChoiceKind(first->Kind)) {
    if (words.option1 == nullptr) return first;
    PpdOption* option = lookups.FindOption(first, words.option1, words.option1Length);
    if (option == nullptr) Warn(kWarnUndefinedOption, entry.LineNo, words.option1);
    return option;
  }
  if (first->Kind == PpdKind::Group || first->Kind == PpdKind::PlainKeyword) return first;
  return nullptr;  // Text and Number features take no constraints
}

// Records waiting between the two walks: one pool chunk with a slot for
// every constraint line, released as a whole after the second walk.
struct ParkingArea {
  PpdConstraint* slots = nullptr;
  int32_t used = 0;
};

// Checks the constrained keyword and parks a record for the owner.
void StoreConstraint(PpdEntry& entry, PpdRecord* owner, const ConstraintWords& words, ParkingArea& parking,
                     ConstraintLookups& lookups) {
  PpdRecord* second = lookups.FindKeyword(words.keyword2, words.keyword2Length);
  if (second == nullptr) {
    Warn(kWarnUndefinedSymbol, entry.LineNo, words.keyword2);
    return;
  }
  const PpdOption* target = nullptr;
  if (words.option2 != nullptr) {
    target = lookups.FindOption(second, words.option2, words.option2Length);
    if (target == nullptr) {
      Warn(kWarnUndefinedOption, entry.LineNo, words.option2);
      return;
    }
  }
  PpdConstraint* constraint = &parking.slots[parking.used++];
  constraint->pKeyword = words.keyword2;
  // The option's own name, so that later lookups by name find it exactly.
  constraint->pOptionKey = target != nullptr ? target->pName : nullptr;
  constraint->pItem = second;
  ++owner->ConstraintCnt;
  entry.pConstraint = constraint;
  entry.pOwner = owner;
}

void CheckConstraint(PpdEntry& entry, ParkingArea& parking, ConstraintLookups& lookups) {
  ConstraintWords words = ReadConstraintWords(entry.pValue);
  if (words.keyword1 == nullptr || words.keyword2 == nullptr) {
    Warn(kWarnMissingKeyword, entry.LineNo);
    return;
  }
  PpdRecord* owner = ConstraintOwner(entry, words, lookups);
  if (owner != nullptr) StoreConstraint(entry, owner, words, parking, lookups);
}

// The structure pass counted each plain keyword line in its record's
// OptionCnt and noted the record on that line (pOwner), once per line; only
// those lines arrive here, each once, and only while the record is still a
// plain keyword (a record never becomes one again once a feature). So the
// values never outnumber the room counted for them.
void AttachValue(PpdEntry& entry) {
  entry.flUsed = 1;
  PpdItem* item = ppdstore::AsItem(entry.pOwner);
  entry.pOwner = nullptr;
  if (item == nullptr || item->Kind != PpdKind::PlainKeyword) return;
  if (item->pOptions == nullptr) {
    if (item->OptionCnt <= 0) return;
    item->pOptions = ppdstore::AllocateArray<PpdOption>(static_cast<size_t>(item->OptionCnt));
    item->OptionCnt = 0;
  }
  PpdOption& value = item->pOptions[item->OptionCnt++];
  value.pName = entry.pOptionKey;
  value.pLabel = entry.pTranslation != nullptr ? entry.pTranslation : entry.pOptionKey;
  value.Kind = PpdKind::PickOne;
  value.pCode = entry.pValue;
}

void MoveParkedConstraint(PpdEntry& entry) {
  entry.flUsed = 1;
  PpdRecord* owner = entry.pOwner;
  if (owner->pConstraints == nullptr) {
    owner->pConstraints = ppdstore::AllocateArray<PpdConstraint>(static_cast<size_t>(owner->ConstraintCnt));
    owner->ConstraintCnt = 0;
  }
  owner->pConstraints[owner->ConstraintCnt++] = *entry.pConstraint;
  entry.pConstraint = nullptr;
}

}  // namespace

void RunConstraintPass(PpdEntry* entries, int32_t count) {
  int32_t constraintLines = 0;
  for (int32_t i = 0; i < count; ++i) constraintLines += IsConstraint(entries[i].EntryType) ? 1 : 0;
  ParkingArea parking;
  PoolPtr<PpdConstraint> slots(constraintLines > 0 ? GetMemOf<PpdConstraint>(constraintLines) : nullptr);
  if (constraintLines > 0 && slots == nullptr) ppdstore::OutOfMemory();
  parking.slots = slots.get();
  // Every value first: a constraint may name a plain keyword's value that
  // the file defines only after the constraint line.
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i].flUsed == 0 && entries[i].EntryType == PpdEntryType::Plain) AttachValue(entries[i]);
  }
  ConstraintLookups lookups;
  for (int32_t i = 0; i < count; ++i) {
    PpdEntry& entry = entries[i];
    if (entry.flUsed == 0 && IsConstraint(entry.EntryType)) CheckConstraint(entry, parking, lookups);
  }
  for (int32_t i = 0; i < count; ++i) {
    PpdEntry& entry = entries[i];
    if (entry.flUsed == 0 && IsConstraint(entry.EntryType) && entry.pConstraint != nullptr) {
      MoveParkedConstraint(entry);
    }
  }
}

}  // namespace vprint
