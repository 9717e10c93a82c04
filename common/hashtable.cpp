/*
 * An open-addressed hash table kept in one pool chunk, its slots following the HashTable header,
 * keyed by integers or by strings. NewHashTable fixes the slot count. The push, find and pop calls
 * all go through GetNode, which probes from HashOf's slot in steps of 31. Popped slots are marked
 * Deleted rather than emptied, so later probes go on past them. String keys are copied into the
 * pool by the table, and values are pool chunks the table allocates and resizes.
 */
#include "common/hashtable.hpp"

#include <cstring>

#include "common/pool.hpp"

namespace vprint {

namespace {

// This is both the hash multiplier and the probe step; since 31 is prime, probing reaches every
// slot only when the slot count is not a multiple of 31.
constexpr uint32_t kProbeStep = 31;

bool KeyEquals(const HashTable* table, const HashNode& node, const void* key) {
  if (table->KeyType == HashKeyType::String) {
    return std::strcmp(node.Key.pString, static_cast<const char*>(key)) == 0;
  }
  return node.Key.Value == reinterpret_cast<intptr_t>(key);
}

// Stores the key in a claimed slot: string tables keep their own pool copy.
bool StoreKey(const HashTable* table, HashNode& node, const void* key) {
  if (table->KeyType == HashKeyType::Integer) {
    node.Key.Value = reinterpret_cast<intptr_t>(key);
    return true;
  }
  const char* text = static_cast<const char*>(key);
  size_t length = std::strlen(text);
  char* copy = static_cast<char*>(GetMem(static_cast<int32_t>(length + 1)));
  if (copy == nullptr) return false;
  std::memcpy(copy, text, length);
  node.Key.pString = copy;
  return true;
}

void ReleaseKey(const HashTable* table, HashNode& node) {
  if (table->KeyType == HashKeyType::String && node.Key.pString != nullptr) PutMem(node.Key.pString);
  node.Key.Value = 0;
}

}  // namespace

HashTable* NewHashTable(int32_t size, HashKeyType keyType) {
  if (size < 0) return nullptr;
  // A multiple of 31 would let the probing step cycle through a subset only.
  int32_t slots = (size % static_cast<int32_t>(kProbeStep) == 0) ? size + 1 : size;
  int64_t bytes = static_cast<int64_t>(sizeof(HashTable)) + static_cast<int64_t>(slots) * sizeof(HashNode);
  // The whole table must fit one GetMem request, whose size is an int32_t.
  if (bytes > INT32_MAX) return nullptr;
  auto* table = static_cast<HashTable*>(GetMem(static_cast<int32_t>(bytes)));
  if (table == nullptr) return nullptr;
  table->KeyType = keyType;
  table->KeyCnt = 0;
  table->SlotCnt = slots;
  return table;
}

uint32_t HashOf(const HashTable* table, const void* key) {
  const auto slots = static_cast<uint32_t>(table->SlotCnt);
  if (table->KeyType == HashKeyType::Integer) {
    // With 10 slots, key 7 hashes to 217 % 10 = 7.
    return (kProbeStep * static_cast<uint32_t>(reinterpret_cast<intptr_t>(key))) % slots;
  }
  uint32_t hash = 0;
  for (const char* p = static_cast<const char*>(key); *p != '\0'; ++p) {
    // Bytes are taken as signed char. With 10 slots, "ab" gives 31*97 % 10 = 7, then 31*(7+98) %
    // 10 = 5.
    auto byte = static_cast<int32_t>(static_cast<signed char>(*p));
    hash = (kProbeStep * (hash + static_cast<uint32_t>(byte))) % slots;
  }
  return hash;
}

HashNode* GetNode(HashTable* table, const void* key, bool insert) {
  if (table == nullptr || table->SlotCnt <= 0) return nullptr;
  if (table->KeyType == HashKeyType::String && key == nullptr) return nullptr;
  HashNode* slots = table->Slots();
  const auto slotCnt = static_cast<uint32_t>(table->SlotCnt);
  uint32_t slot = HashOf(table, key);
  HashNode* claimable = nullptr;
  // The first Deleted or Unused slot on the path is remembered for an insert. The search goes on
  // past Deleted slots, since the key may lie further on, and stops at the first Unused slot.
  for (uint32_t examined = 0; examined < slotCnt; ++examined) {
    HashNode& node = slots[slot];
    if (node.NodeState == HashNodeState::InUse) {
      if (KeyEquals(table, node, key)) return &node;
    } else {
      if (claimable == nullptr) claimable = &node;
      if (node.NodeState == HashNodeState::Unused) break;
    }
    slot = (slot + kProbeStep) % slotCnt;
  }
  // At most slotCnt slots are examined, so when no slot is free even an insert returns null.
  if (!insert || claimable == nullptr) return nullptr;
  ReleaseKey(table, *claimable);  // a deleted slot may still hold its old key copy
  if (!StoreKey(table, *claimable, key)) return nullptr;
  claimable->NodeState = HashNodeState::InUse;
  claimable->pNodeData = nullptr;
  ++table->KeyCnt;
  return claimable;
}

void* PushHashNode(HashTable* table, const void* key, const void* data, int32_t size) {
  HashNode* node = GetNode(table, key, true);
  if (node == nullptr) return nullptr;
  // A size of zero or less only makes sure the key exists, and returns its current data, which may
  // be null.
  if (size <= 0) return node->pNodeData;
  // An existing value is resized with AdjustMem, so its chunk may move.
  void* chunk = node->pNodeData == nullptr ? GetMem(size) : AdjustMem(node->pNodeData, size);
  if (chunk == nullptr) return nullptr;
  node->pNodeData = chunk;
  if (data != nullptr) std::memcpy(chunk, data, static_cast<size_t>(size));
  return chunk;
}

void* FindHashNode(HashTable* table, const void* key) {
  HashNode* node = GetNode(table, key, false);
  return node == nullptr ? nullptr : node->pNodeData;
}

void* PopHashNode(HashTable* table, const void* key, bool release) {
  HashNode* node = GetNode(table, key, false);
  if (node == nullptr) return nullptr;
  // Without release, the value and the key copy stay in place. The value is returned to the
  // caller, and the key copy goes when the slot is claimed again or the table is freed.
  if (release && node->pNodeData != nullptr) {
    PutMem(node->pNodeData);
    node->pNodeData = nullptr;
    ReleaseKey(table, *node);
  }
  node->NodeState = HashNodeState::Deleted;
  return node->pNodeData;
}

void* WalkHashTable(HashTable* table, int32_t* cursor) {
  if (table == nullptr || cursor == nullptr) return nullptr;
  HashNode* slots = table->Slots();
  // The cursor is the next slot to examine; start it at 0. A key in use with null data also
  // returns null, so only a cursor equal to SlotCnt marks the end.
  for (int32_t slot = *cursor < 0 ? 0 : *cursor; slot < table->SlotCnt; ++slot) {
    if (slots[slot].NodeState == HashNodeState::InUse) {
      *cursor = slot + 1;
      return slots[slot].pNodeData;
    }
  }
  *cursor = table->SlotCnt;
  return nullptr;
}

void FreeHashTable(HashTable* table) {
  if (table == nullptr) return;
  HashNode* slots = table->Slots();
  for (int32_t slot = 0; slot < table->SlotCnt; ++slot) {
    if (slots[slot].NodeState == HashNodeState::InUse) PutMem(slots[slot].pNodeData);
    // Keys are released on every slot, because Deleted slots may still hold their key copies.
    ReleaseKey(table, slots[slot]);
  }
  PutMem(table);
}

}  // namespace vprint
