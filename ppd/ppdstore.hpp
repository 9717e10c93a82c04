// Internals shared by the option store's passes: record creation, the
// store's own allocations and the warnings. Not for use outside the PPD
// parser.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ppd/ppd.hpp"

namespace vprint::ppdstore {

// At most this many options per feature and members per group are kept.
inline constexpr size_t kMaxCollected = 1000;

// "WARNING: <file>[<line>]: ..." as ErrorMsg writes it; arg fills a third
// %s. Gathered until FlushWarnings, which the load calls before it returns.
void Warn(const char* format, int32_t lineNo, const char* arg = nullptr);
void FlushWarnings();
// Forgets the warnings of an earlier load.
void ForgetWarnings();
// Writes the gathered warnings and ends the process with the out-of-memory
// report.
[[noreturn]] void OutOfMemory();

// A zero-filled pool chunk that lives as long as the store (released with it).
void* Allocate(size_t bytes);
template <class T>
T* AllocateArray(size_t count) {
  return static_cast<T*>(Allocate(sizeof(T) * count));
}
// Hands a pool chunk made elsewhere to the store, to be released with it.
void Adopt(void* chunk);
// Releases every chunk Allocate handed out.
void ReleaseAllocations();

// The record of the keyword in PpdTable, or null.
PpdRecord* Find(const char* keyword);
// The keyword's record, created zero-filled in PpdTable when absent. Null
// only when the table has no room left.
PpdRecord* FindOrCreate(const char* keyword);
// The keyword's table slot for a feature when a group holds it: the group
// keeps its record, which leaves the table (it is reached through its
// parent), and a fresh zero-filled record takes the slot, so that lookups
// by keyword (constraints, the job writer) find the feature. Null when the
// keyword's record is not a group.
PpdRecord* TakeSlotFromGroup(const char* keyword);
// A zero-filled record outside the table, for a name whose table record has
// a kind that this use cannot share (a group and a feature of one name).
PpdRecord* CreateDetached();

// The item view of a record when it is a feature or plain keyword, else null.
inline PpdItem* AsItem(PpdRecord* record) {
  return record != nullptr && record->Kind != PpdKind::Group && record->Kind != PpdKind::Option
             ? static_cast<PpdItem*>(record)
             : nullptr;
}

}  // namespace vprint::ppdstore
