// The option store: a printer's PPD file read once into one buffer, cut in
// place into entries, and built into a tree of groups, features and options,
// plus the plain keywords and the constraints between options, all reachable
// by keyword through PpdTable.
//
// The PPD file comes from outside the suite and is not trusted: every line
// may be malformed, and no input makes the parser read or write outside its
// buffers. Problems are reported as warnings naming the file and line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ppd/hashtable.hpp"

namespace vprint {

struct Feature;  // the feature table entry of the job writer (jobwriter.hpp)
struct PpdConstraint;
struct PpdRecord;

// What a line of the file is, from its main keyword.
enum class PpdEntryType : uint8_t {
  Plain = 0,  // an option of the open feature, or a plain keyword's value
  OpenUI = 1,
  CloseUI = 2,
  JCLOpenUI = 3,
  JCLCloseUI = 4,
  End = 5,
  OrderDependency = 6,
  UIConstraints = 7,
  NonUIConstraints = 8,
  OpenGroup = 9,
  CloseGroup = 10,
  OpenSubGroup = 11,
  CloseSubGroup = 12,
  Query = 13,    // "?Keyword": the feature's query code
  Default = 14,  // "DefaultKeyword": the feature's default option
};

// One line that starts a keyword. Every string points into pPpdFileData.
struct PpdEntry {
  int32_t LineNo;      // line of the keyword, counted from 1
  char* pKeyword;      // main keyword without "*", "?" or "Default"
  char* pOptionKey;    // option keyword, or null
  char* pTranslation;  // text after "/", or null
  char* pValue;        // text after ":" (quotes removed), or null
  PpdEntryType EntryType;
  uint8_t flUsed;              // consumed by the structure or constraint pass
  PpdConstraint* pConstraint;  // constraint lines: record waiting to be stored
  PpdRecord* pOwner;           // the record that constraint belongs to (also, until the
                               // constraint pass, the plain keyword record a value line was counted for)
};

enum class PpdKind : uint8_t {
  PickOne = 0,  // also an OpenUI whose type word is unknown
  Boolean = 1,
  Text = 2,
  Number = 3,
  Group = 4,         // OpenGroup, OpenSubGroup and the root group
  Option = 5,        // an option of a feature
  PlainKeyword = 6,  // a keyword line outside any feature
};

// The head that every record shares.
struct PpdRecord {
  char* pName;    // keyword, group name or option keyword
  char* pLabel;   // menu text: translation or keyword; group label; null for plain keywords
  uint8_t State;  // 0 available, nonzero disabled by a constraint
  PpdKind Kind;
  PpdConstraint* pConstraints;  // this record's constraints, in file order, or null
  int32_t ConstraintCnt;
};

// An option of a feature (Kind Option), or one value line of a plain keyword
// (Kind PickOne, that is 0, with pName the line's option keyword or null).
struct PpdOption : PpdRecord {
  char* pCode;  // invocation code or value, or null
};

// A feature (Kinds PickOne to Number) or a plain keyword (Kind PlainKeyword).
struct PpdItem : PpdRecord {
  Feature* pFeature;   // set by the feature menus; null until then
  char* pUiType;       // the OpenUI value as written, e.g. "PickOne"
  char* pDefault;      // default option keyword, or null
  int32_t DefaultPos;  // 1-based position of the default (PickOne and Boolean)
  int32_t Order;       // OrderDependency number; 0 without one
  char* pQuery;        // first word of the "?" line, or null
  int32_t OptionCnt;
  PpdOption* pOptions;  // OptionCnt options in file order (one array), or null
  uint8_t flJcl;        // opened by JCLOpenUI: its code goes into the job-control header
};

struct PpdGroup : PpdRecord {
  Feature* pFeature;     // set by the feature menus; null until then
  PpdRecord** pMembers;  // features and sub-groups in file order, or null
  int32_t MemberCnt;
};

// The constraint "pKeyword (pOptionKey) is unavailable while the record it
// hangs on is selected".
struct PpdConstraint {
  char* pKeyword;    // the constrained keyword
  char* pOptionKey;  // the constrained option, or null for the whole keyword
  PpdRecord* pItem;  // the record of pKeyword
};

inline bool IsFeatureKind(PpdKind kind) {
  return kind <= PpdKind::Number;
}
inline bool IsChoiceKind(PpdKind kind) {
  return kind == PpdKind::PickOne || kind == PpdKind::Boolean;
}

// Results of LoadPpdFile.
inline constexpr int kPpdLoaded = 0;
inline constexpr int kPpdCannotOpen = 1;  // "ERROR: couldn't open %s" written
// An OpenUI line lacks its option keyword or value; or the file is refused
// as no PPD (empty, binary, no *PPD-Adobe first line) or as cut short
// (inside a quoted value or an open feature), which the load reports as
// "ERROR: <file>[<line>]: <reason>" on standard error, quiet or not.
inline constexpr int kPpdFaulty = 2;

// Load state, set by LoadPpdFile. Callers reach the store through these two.
extern HashTable* PpdTable;   // keyword -> record (PpdItem or PpdGroup)
extern PpdGroup* pMainGroup;  // the root group "MainSelections"

// Reads the PPD file into the option store. Meant to run once per process;
// a later call first releases the previous store (tests, the fuzzer).
// Warnings go to standard error as "WARNING: <file>[<line>]: ..." lines.
int LoadPpdFile(const char* path);
// Releases the whole store (buffer, entries, records, table).
void ReleasePpdStore();

// The warnings of the latest load, in the order they were found, each as
// "<file>[<line>]: ..." without the "WARNING: " prefix.
const std::vector<std::string>& PpdWarnings();
// With quiet set, a load keeps its warnings for PpdWarnings and writes none
// (the front end counts them instead of scrolling its menus away).
void SetPpdWarningsQuiet(bool quiet);

// The load state, for inspection and tests.
const char* PpdFileName();
int32_t PpdEntryCount();
const PpdEntry* PpdEntryList();

// The record of a keyword (feature, group or plain keyword), or null.
PpdRecord* FindPpdRecord(const char* keyword);
// The feature or plain keyword record of a keyword, or null (null for groups).
PpdItem* FindPpdItem(const char* keyword);
// The value (pCode) of the keyword's first value record, or null.
const char* GetPpdValue(const char* keyword);
// The option of the record with that keyword, or null. A null record, a
// record without options or an option without a name never matches.
PpdOption* FindPpdOption(const PpdItem* item, const char* optionKey);
// 1-based position of that option, or 0.
int GetPpdOptionPos(const PpdItem* item, const char* optionKey);
// Sets the disabled mark; for a group, on every member, recursively.
// A null record is ignored.
void SetPpdItemState(PpdRecord* record, uint8_t state);
// New pool string "<prefix><label>,<prefix><label>..." with ",", "(" and ")"
// in labels escaped by a backslash (existing escapes kept), or null when the
// record has no options. The caller releases it with PutMem.
char* GenOptionListStr(const PpdItem* item, const char* prefix);
// The same list with each label as the menus show it (PpdDisplayText:
// hex substrings decoded, converted from the PPD's encoding).
char* GenDisplayOptionListStr(const PpdItem* item, const char* prefix);
// New pool string: the name with a blank before every upper-case letter but
// the first ("InstallableOptions" -> "Installable Options").
char* GenGroupLabel(const char* name);

}  // namespace vprint
