// The keyed hash table: a fixed number of slots chosen at creation, open
// addressing with a probing step of 31, and deleted slots that lookups pass
// over. The option store of the front end is its main user. The table never
// grows; a full table simply refuses new keys.
#pragma once

#include <cstdint>

namespace vprint {

enum class HashKeyType : uint8_t {
  Integer = 0,  // keys are integers, compared by value
  String = 1,   // keys are NUL-terminated strings, compared exactly
};

enum class HashNodeState : uint8_t {
  Unused = 0,   // never used: ends a lookup
  InUse = 1,    // holds a key
  Deleted = 2,  // held a key once: lookups pass over it, inserts reuse it
};

union HashKey {
  char* pString;   // string tables: a pool copy of the key
  intptr_t Value;  // integer tables
};

struct HashNode {
  HashKey Key;
  void* pNodeData;  // the pool chunk attached to the key, or null
  HashNodeState NodeState;
};

// One pool chunk: this head followed by SlotCnt slots (the head is padded so
// that the slots that follow it are aligned).
struct alignas(HashNode) HashTable {
  HashKeyType KeyType;
  int32_t KeyCnt;   // keys inserted (deleted ones included)
  int32_t SlotCnt;  // never a multiple of 31, so probing reaches every slot

  HashNode* Slots() { return reinterpret_cast<HashNode*>(this + 1); }
};

// Keys are passed as const void*: a C string for string tables, an integer
// cast through intptr_t for integer tables (see IntKey).
inline const void* IntKey(intptr_t value) {
  return reinterpret_cast<const void*>(value);
}

// A new empty table with size slots, or size + 1 when size is a multiple of
// 31 (0 included). Null only when the pool is exhausted or size is negative.
HashTable* NewHashTable(int32_t size, HashKeyType keyType);

// Slot index of a key's hash (the string hash: h = 31 * (h + signed byte)
// modulo SlotCnt in unsigned 32-bit arithmetic).
uint32_t HashOf(const HashTable* table, const void* key);

// The slot of the key, or, when insert is set and the key is absent, the
// first never-used or deleted slot met on the probe path, claimed for it.
// Null when the key is absent (and not inserted) or the table is full.
HashNode* GetNode(HashTable* table, const void* key, bool insert);

// The key's data chunk, created (zero-filled) or resized to size bytes;
// with data, size bytes are copied from it. With size 0 the current data is
// returned unchanged. Null when the table has no room for the key.
void* PushHashNode(HashTable* table, const void* key, const void* data, int32_t size);

// The key's data, or null.
void* FindHashNode(HashTable* table, const void* key);

// Marks the key's slot deleted and returns its data; with release the data
// chunk and the key copy are released and the result is null.
void* PopHashNode(HashTable* table, const void* key, bool release);

// The data of the next slot in use at or after *cursor (start with 0); the
// cursor moves past that slot. Null when no slot in use is left.
void* WalkHashTable(HashTable* table, int32_t* cursor);

// Releases every data chunk, every key copy and the table itself.
void FreeHashTable(HashTable* table);

}  // namespace vprint
