/*
 * Every PPD call here answers as if no PPD were loaded: loading reports kPpdCannotOpen, each
 * lookup and label builder returns null, counts and option positions are 0, and releasing or
 * setting an item's state does nothing.
 */
#include "driver/ppd.hpp"

namespace vprint {

// These tables stay null, since nothing in this file fills them.
HashTable* PpdTable = nullptr;
PpdGroup* pMainGroup = nullptr;

// Any path, including null, fails the same way.
int LoadPpdFile(const char*) {
  return kPpdCannotOpen;
}
void ReleasePpdStore() {}
const char* PpdFileName() {
  return nullptr;
}
int32_t PpdEntryCount() {
  return 0;
}
const PpdEntry* PpdEntryList() {
  return nullptr;
}
PpdRecord* FindPpdRecord(const char*) {
  return nullptr;
}
PpdItem* FindPpdItem(const char*) {
  return nullptr;
}
const char* GetPpdValue(const char*) {
  return nullptr;
}
PpdOption* FindPpdOption(const PpdItem*, const char*) {
  return nullptr;
}
int GetPpdOptionPos(const PpdItem*, const char*) {
  return 0;
}
void SetPpdItemState(PpdRecord*, uint8_t) {}
char* GenOptionListStr(const PpdItem*, const char*) {
  return nullptr;
}
char* GenGroupLabel(const char*) {
  return nullptr;
}

}  // namespace vprint
