// Loading a PPD file into the option store, the store's lookups, and the
// labels and option lists that the feature menus show.
#include "ppd/ppd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/errors.hpp"
#include "common/pool.hpp"
#include "common/uniquefd.hpp"
#include "common/vprintbase.hpp"
#include "ppd/ppdpasses.hpp"
#include "ppd/ppdstore.hpp"
#include "ppd/ppdtext.hpp"
#include "ppd/ppdtokens.hpp"
#include "ppd/ppdtree.hpp"

namespace vprint {

HashTable* PpdTable = nullptr;
PpdGroup* pMainGroup = nullptr;

namespace {

char* pPpdFileName = nullptr;    // the PPD file's path; used in every warning
char* pPpdFileData = nullptr;    // the whole file and a NUL, cut in place
int64_t PpdFileSize = 0;         // the file's size in bytes
PpdEntry* PpdEntries = nullptr;  // one slot per line of the file
int32_t PpdEntryCnt = 0;         // entries completed by the tokenizer
std::vector<void*> StoreChunks;  // every other chunk of the store, for release

constexpr char kRootGroupName[] = "MainSelections";
constexpr char kBooleanTrue[] = "True";
// Every record in the table has room for either view, since a keyword's
// record may be read as a feature or a group.
constexpr size_t kRecordSize = std::max(sizeof(PpdItem), sizeof(PpdGroup));

// A pool chunk of the store that holds the given bytes; ends the process
// when memory is exhausted, like every other allocation of the suite.
void* NewStoreChunk(size_t bytes) {
  if (bytes == 0) bytes = 1;
  void* chunk = bytes <= static_cast<size_t>(INT32_MAX) ? GetMem(static_cast<int32_t>(bytes)) : nullptr;
  if (chunk == nullptr) ppdstore::OutOfMemory();
  StoreChunks.push_back(chunk);
  return chunk;
}

// Reads the whole file into one buffer followed by a NUL.
void ReadWholeFile(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) SysError("%s", pPpdFileName);
  PpdFileSize = info.st_size;
  pPpdFileData = static_cast<char*>(NewStoreChunk(static_cast<size_t>(PpdFileSize) + 1));
  int64_t got = 0;
  while (got < PpdFileSize) {
    ssize_t n = read(fd, pPpdFileData + got, static_cast<size_t>(PpdFileSize - got));
    if (n <= 0) break;
    got += n;
  }
  PpdFileSize = got;  // a file that shrank while being read ends where the read ended
  pPpdFileData[PpdFileSize] = '\0';
}

// Constraint lines remember the record they were stored on; when a swap
// moves two option records, those lines follow them.
std::unordered_map<PpdRecord*, PpdRecord*> MovedOptions;

// Puts the True option of a Boolean feature second, and finds each choice
// feature's default among its options.
void CompleteItem(PpdItem* item) {
  if (!IsChoiceKind(item->Kind)) return;
  if (item->Kind == PpdKind::Boolean && item->OptionCnt >= 2 && item->pOptions[0].pName != nullptr &&
      std::strcmp(item->pOptions[0].pName, kBooleanTrue) == 0) {
    std::swap(item->pOptions[0], item->pOptions[1]);
    MovedOptions[&item->pOptions[0]] = &item->pOptions[1];
    MovedOptions[&item->pOptions[1]] = &item->pOptions[0];
  }
  int position = item->pDefault != nullptr ? GetPpdOptionPos(item, item->pDefault) : 0;
  item->DefaultPos = position > 0 ? position : 1;
}

void CompleteStore() {
  int32_t cursor = 0;
  while (cursor < PpdTable->SlotCnt) {
    auto* record = static_cast<PpdRecord*>(WalkHashTable(PpdTable, &cursor));
    if (PpdItem* item = ppdstore::AsItem(record)) CompleteItem(item);
  }
}

// Features kept out of the table (a keyword that is also a group's) are
// completed too: they are found through their group.
void CompleteDetachedFeatures(PpdGroup* root) {
  WalkPpdTree(root, [](PpdRecord* record) {
    if (record->Kind != PpdKind::Group && ppdstore::Find(record->pName) != record)
      CompleteItem(static_cast<PpdItem*>(record));
  });
}

void FollowMovedOptions() {
  if (MovedOptions.empty()) return;
  for (int32_t i = 0; i < PpdEntryCnt; ++i) {
    auto moved = MovedOptions.find(PpdEntries[i].pOwner);
    if (moved != MovedOptions.end()) PpdEntries[i].pOwner = moved->second;
  }
  MovedOptions.clear();
}

constexpr char kPpdHeader[] = "*PPD-Adobe";
constexpr char kMsgRefused[] = "ERROR: %s[%i]: %s\n";
constexpr char kWhyEmpty[] = "the file is empty, not a PPD file";
constexpr char kWhyBinary[] = "a NUL byte: binary data, not a PPD file";
constexpr char kWhyNoHeader[] = "the first line is not *PPD-Adobe: not a PPD file";
constexpr char kWhyCutInValue[] = "the file ends inside the quoted value that starts here";
constexpr char kWhyCutInFeature[] = "the file ends inside the feature opened here (no *CloseUI)";

// Line (from 1) of the byte at offset.
int32_t LineOf(int64_t offset) {
  int32_t line = 1;
  for (const char* p = pPpdFileData; p < pPpdFileData + offset; ++p) line += *p == '\n' ? 1 : 0;
  return line;
}

// A file that cannot be a PPD: refused before it is cut into entries, with
// the line where that shows.
bool RefuseNonPpd() {
  const char* why = nullptr;
  int32_t line = 1;
  const void* nul = std::memchr(pPpdFileData, '\0', static_cast<size_t>(PpdFileSize));
  if (PpdFileSize == 0) {
    why = kWhyEmpty;
  } else if (nul != nullptr) {
    why = kWhyBinary;
    line = LineOf(static_cast<const char*>(nul) - pPpdFileData);
  } else if (std::strncmp(pPpdFileData, kPpdHeader, sizeof kPpdHeader - 1) != 0) {
    why = kWhyNoHeader;
  }
  if (why == nullptr) return false;
  std::fprintf(stderr, kMsgRefused, pPpdFileName, line, why);
  return true;
}

bool IsUiOpen(PpdEntryType type) {
  return type == PpdEntryType::OpenUI || type == PpdEntryType::JCLOpenUI;
}
bool IsUiClose(PpdEntryType type) {
  return type == PpdEntryType::CloseUI || type == PpdEntryType::JCLCloseUI;
}

// A file cut short: it ends inside a quoted value, or after a feature was
// opened that no later line closes.
bool RefuseCutFile(int32_t unclosedValueLine) {
  int32_t line = unclosedValueLine;
  const char* why = kWhyCutInValue;
  if (line == 0) {
    for (int32_t i = PpdEntryCnt; i-- > 0;) {
      if (IsUiClose(PpdEntries[i].EntryType)) break;
      if (IsUiOpen(PpdEntries[i].EntryType)) {
        line = PpdEntries[i].LineNo;
        why = kWhyCutInFeature;
        break;
      }
    }
  }
  if (line == 0) return false;
  std::fprintf(stderr, kMsgRefused, pPpdFileName, line, why);
  return true;
}

}  // namespace

namespace ppdstore {

void* Allocate(size_t bytes) {
  return NewStoreChunk(bytes);
}

void Adopt(void* chunk) {
  if (chunk != nullptr) StoreChunks.push_back(chunk);
}

void ReleaseAllocations() {
  // Newest first: the pool finds its most recent chunks fastest.
  for (auto chunk = StoreChunks.rbegin(); chunk != StoreChunks.rend(); ++chunk) PutMem(*chunk);
  StoreChunks.clear();
}

PpdRecord* Find(const char* keyword) {
  return static_cast<PpdRecord*>(FindHashNode(PpdTable, keyword));
}

PpdRecord* FindOrCreate(const char* keyword) {
  // One probe finds or claims the slot; an existing record is never resized,
  // since the tree holds pointers to it.
  HashNode* node = GetNode(PpdTable, keyword, true);
  if (node == nullptr) return nullptr;
  if (node->pNodeData == nullptr) {
    node->pNodeData = GetMem(static_cast<int32_t>(kRecordSize));
    if (node->pNodeData == nullptr) ppdstore::OutOfMemory();
  }
  return static_cast<PpdRecord*>(node->pNodeData);
}

PpdRecord* TakeSlotFromGroup(const char* keyword) {
  HashNode* node = GetNode(PpdTable, keyword, false);
  auto* group = node != nullptr ? static_cast<PpdRecord*>(node->pNodeData) : nullptr;
  if (group == nullptr || group->Kind != PpdKind::Group) return nullptr;
  void* feature = GetMem(static_cast<int32_t>(kRecordSize));
  if (feature == nullptr) ppdstore::OutOfMemory();
  Adopt(group);  // released with the store from now on, not with the table
  node->pNodeData = feature;
  return static_cast<PpdRecord*>(feature);
}

PpdRecord* CreateDetached() {
  return static_cast<PpdRecord*>(NewStoreChunk(kRecordSize));
}

}  // namespace ppdstore

void ReleasePpdStore() {
  FreeHashTable(PpdTable);
  PpdTable = nullptr;
  ppdstore::ReleaseAllocations();
  pMainGroup = nullptr;
  pPpdFileName = nullptr;
  pPpdFileData = nullptr;
  PpdFileSize = 0;
  PpdEntries = nullptr;
  PpdEntryCnt = 0;
}

int LoadPpdFile(const char* path) {
  ReleasePpdStore();
  ppdstore::ForgetWarnings();
  if (path == nullptr) path = "";
  const UniqueFd fd(open(path, O_RDONLY));
  if (!fd.valid()) {
    std::fprintf(stderr, kMsgCouldntOpen, path);
    return kPpdCannotOpen;
  }
  size_t pathLength = std::strlen(path);
  pPpdFileName = static_cast<char*>(NewStoreChunk(pathLength + 1));
  std::memcpy(pPpdFileName, path, pathLength);
  ReadWholeFile(fd.get());
  if (RefuseNonPpd()) return kPpdFaulty;

  int64_t slots = PpdEntrySlots(pPpdFileData, PpdFileSize);
  PpdEntries = static_cast<PpdEntry*>(NewStoreChunk(static_cast<size_t>(slots) * sizeof(PpdEntry)));
  int32_t unclosedValueLine = 0;
  PpdEntryCnt = TokenizePpd(pPpdFileData, PpdFileSize, PpdEntries, &unclosedValueLine);

  // Room for every keyword and the root group's name; the table never grows.
  PpdTable = NewHashTable(PpdEntryCnt + 1, HashKeyType::String);
  if (PpdTable == nullptr) ppdstore::OutOfMemory();
  pMainGroup = static_cast<PpdGroup*>(ppdstore::FindOrCreate(kRootGroupName));
  pMainGroup->pName = const_cast<char*>(kRootGroupName);
  pMainGroup->pLabel = GenGroupLabel(kRootGroupName);
  ppdstore::Adopt(pMainGroup->pLabel);
  pMainGroup->Kind = PpdKind::Group;

  int result = RunStructurePass(PpdEntries, PpdEntryCnt, pMainGroup);
  if (result == kPpdLoaded) {
    RunConstraintPass(PpdEntries, PpdEntryCnt);
    CompleteStore();
    CompleteDetachedFeatures(pMainGroup);
    FollowMovedOptions();
  }
  ppdstore::FlushWarnings();
  // A file cut short is read as far as it goes (for inspection) but refused.
  if (result == kPpdLoaded && RefuseCutFile(unclosedValueLine)) result = kPpdFaulty;
  return result;
}

const char* PpdFileName() {
  return pPpdFileName;
}
int32_t PpdEntryCount() {
  return PpdEntryCnt;
}
const PpdEntry* PpdEntryList() {
  return PpdEntries;
}

PpdRecord* FindPpdRecord(const char* keyword) {
  return PpdTable != nullptr && keyword != nullptr ? ppdstore::Find(keyword) : nullptr;
}

PpdItem* FindPpdItem(const char* keyword) {
  return ppdstore::AsItem(FindPpdRecord(keyword));
}

const char* GetPpdValue(const char* keyword) {
  const PpdItem* item = FindPpdItem(keyword);
  if (item == nullptr || item->OptionCnt <= 0 || item->pOptions == nullptr) return nullptr;
  return item->pOptions[0].pCode;
}

PpdOption* FindPpdOption(const PpdItem* item, const char* optionKey) {
  int position = GetPpdOptionPos(item, optionKey);
  return position > 0 ? &item->pOptions[position - 1] : nullptr;
}

int GetPpdOptionPos(const PpdItem* item, const char* optionKey) {
  if (item == nullptr || item->pOptions == nullptr || optionKey == nullptr) return 0;
  for (int32_t i = 0; i < item->OptionCnt; ++i) {
    const char* name = item->pOptions[i].pName;
    if (name != nullptr && name[0] == optionKey[0] && std::strcmp(name, optionKey) == 0) return i + 1;
  }
  return 0;
}

void SetPpdItemState(PpdRecord* record, uint8_t state) {
  if (record == nullptr) return;
  record->State = state;
  if (record->Kind != PpdKind::Group) return;
  WalkPpdTree(static_cast<PpdGroup*>(record), [state](PpdRecord* member) { member->State = state; });
}

namespace {

char* OptionList(const PpdItem* item, const char* prefix, bool display) {
  if (item == nullptr || item->pOptions == nullptr || item->OptionCnt <= 0) return nullptr;
  std::string list;
  std::string shown;
  for (int32_t i = 0; i < item->OptionCnt; ++i) {
    if (i > 0) list += ',';
    if (prefix != nullptr) list += prefix;
    const char* label = item->pOptions[i].pLabel != nullptr ? item->pOptions[i].pLabel : "";
    if (display) {
      shown = PpdDisplayText(label);
      label = shown.c_str();
    }
    for (const char* p = label; *p != '\0'; ++p) {
      if (*p == '\\') {
        // An escape already in the label is copied as it stands.
        list += *p;
        if (p[1] != '\0') list += *++p;
        continue;
      }
      if (*p == ',' || *p == '(' || *p == ')') list += '\\';
      list += *p;
    }
  }
  auto* copy = static_cast<char*>(GetMem(static_cast<int32_t>(list.size() + 1)));
  if (copy != nullptr) std::memcpy(copy, list.data(), list.size());
  return copy;
}

}  // namespace

char* GenOptionListStr(const PpdItem* item, const char* prefix) {
  return OptionList(item, prefix, false);
}

char* GenDisplayOptionListStr(const PpdItem* item, const char* prefix) {
  return OptionList(item, prefix, true);
}

char* GenGroupLabel(const char* name) {
  std::string label;
  for (const char* p = name; *p != '\0'; ++p) {
    if (p != name && *p >= 'A' && *p <= 'Z') label += ' ';
    label += *p;
  }
  auto* copy = static_cast<char*>(GetMem(static_cast<int32_t>(label.size() + 1)));
  if (copy != nullptr) std::memcpy(copy, label.data(), label.size());
  return copy;
}

}  // namespace vprint
