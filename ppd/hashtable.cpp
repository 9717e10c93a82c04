#include "ppd/hashtable.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "common/pool.hpp"

namespace vprint {

namespace {

constexpr uint32_t kProbeStep = 31;

// Below this many slots, 31 * (h + byte) with h < SlotCnt and a byte of at
// most 127 never leaves 32 bits, so reducing once at the end gives the same
// hash as reducing after every byte.
constexpr uint32_t kDeferredReductionLimit = 138000000;
constexpr uint32_t kReduceAbove = UINT32_C(1) << 26;  // 31 * (2^26 + 127) stays in 32 bits

__extension__ typedef unsigned __int128 Uint128;

// The string hash by its definition: reduced after every byte.
uint32_t StepwiseStringHash(const char* key, uint32_t slots) {
  uint32_t hash = 0;
  for (const char* p = key; *p != '\0'; ++p) {
    auto byte = static_cast<int32_t>(static_cast<signed char>(*p));
    hash = (kProbeStep * (hash + static_cast<uint32_t>(byte))) % slots;
  }
  return hash;
}

// a mod d with two multiplications instead of a division; the magic number
// 2^64 / d rounded up is kept for the last slot count seen.
uint32_t FastMod(uint32_t value, uint32_t divisor) {
  static uint32_t cachedDivisor = 0;
  static uint64_t magic = 0;
  if (divisor != cachedDivisor) {
    cachedDivisor = divisor;
    magic = UINT64_C(0xFFFFFFFFFFFFFFFF) / divisor + 1;
  }
  uint64_t fraction = magic * value;
  return static_cast<uint32_t>((static_cast<Uint128>(fraction) * divisor) >> 64);
}

// The same hash with the reduction deferred while bytes are ASCII (and the
// running value stays small enough that 31 * (value + 127) fits 32 bits); a
// negative byte, which may wrap around in 32 bits, takes the exact step.
uint32_t DeferredStringHash(const char* key, uint32_t slots) {
  uint32_t value = 0;  // congruent to the stepwise hash modulo slots
  for (const char* p = key; *p != '\0'; ++p) {
    auto byte = static_cast<int32_t>(static_cast<signed char>(*p));
    if (byte < 0) {
      value = FastMod(kProbeStep * (FastMod(value, slots) + static_cast<uint32_t>(byte)), slots);
      continue;
    }
    value = kProbeStep * (value + static_cast<uint32_t>(byte));
    if (value >= kReduceAbove) value = FastMod(value, slots);
  }
  return FastMod(value, slots);
}

bool KeyEquals(const HashTable* table, const HashNode& node, const void* key) {
  if (table->KeyType == HashKeyType::String) {
    const char* stored = node.Key.pString;
    const char* wanted = static_cast<const char*>(key);
    return stored[0] == wanted[0] && std::strcmp(stored, wanted) == 0;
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
    return (kProbeStep * static_cast<uint32_t>(reinterpret_cast<intptr_t>(key))) % slots;
  }
  const char* text = static_cast<const char*>(key);
  return slots < kDeferredReductionLimit ? DeferredStringHash(text, slots) : StepwiseStringHash(text, slots);
}

HashNode* GetNode(HashTable* table, const void* key, bool insert) {
  if (table == nullptr || table->SlotCnt <= 0) return nullptr;
  if (table->KeyType == HashKeyType::String && key == nullptr) return nullptr;
  HashNode* slots = table->Slots();
  const auto slotCnt = static_cast<uint32_t>(table->SlotCnt);
  uint32_t slot = HashOf(table, key);
  HashNode* claimable = nullptr;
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
  if (size <= 0) return node->pNodeData;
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
  // Released from the highest address down, which is close to newest first:
  // the pool finds its most recent chunks fastest.
  std::vector<void*> chunks;
  chunks.reserve(static_cast<size_t>(table->KeyCnt) * 2);
  HashNode* slots = table->Slots();
  for (int32_t slot = 0; slot < table->SlotCnt; ++slot) {
    HashNode& node = slots[slot];
    if (node.NodeState == HashNodeState::InUse && node.pNodeData != nullptr) chunks.push_back(node.pNodeData);
    if (table->KeyType == HashKeyType::String && node.Key.pString != nullptr)
      chunks.push_back(node.Key.pString);
  }
  std::sort(chunks.begin(), chunks.end(), std::greater<>());
  for (void* chunk : chunks) PutMem(chunk);
  PutMem(table);
}

}  // namespace vprint
