// The per-process memory pool and the string store.
//
// Blocks are kept newest first in pMemB. A standard block owns a 64 KiB data
// area that its free and used chunk lists tile exactly; a dedicated block
// serves one request above 64 KiB and is recognised by both lists being empty.
// The pool trusts only its own records: addresses handed to PutMem or
// AdjustMem that are not the start of a chunk in use are ignored.
//
// Memory costs where the system gives it: a block's descriptor holds only the
// records the block can need (one for a dedicated block) and is not cleared
// beyond its head, so records are first touched when a chunk takes them;
// data areas are pages of their own, mapped zero-filled by the system and
// never cleared by the pool. Free chunks are therefore kept zero-filled:
// a chunk is cleared when it is released (or shrinks), not when it is handed
// out, and memory fresh from the system is never cleared a second time.
// A standard block also keeps a map from each granule of its data area to
// the record of the chunk in use that starts there, so releasing or resizing
// a chunk finds its record at once whatever its place on the used list.
#include "common/pool.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/errors.hpp"
#include "common/vprintbase.hpp"

namespace vprint {

namespace {

MemBlock* pMemB = nullptr;       // the newest block; older ones follow through pNext
MemBlock* pKeptBlock = nullptr;  // the standard block kept while no chunk of it is in use
// Data areas of standard blocks that went back while others were in use,
// all zero, for the next standard block: a program that keeps filling and
// emptying blocks does not map fresh pages each time.
constexpr int kSpareAreaMax = 4;
char* SpareAreas[kSpareAreaMax];
int SpareAreaCnt = 0;

constexpr uint32_t kStandard = static_cast<uint32_t>(kPoolStandardBlock);
constexpr uint32_t kGranule = static_cast<uint32_t>(kPoolGranule);
// A standard block's descriptor: the MemBlock, the map of chunks in use
// (record index + 1 per granule of the data area, 0 where no chunk in use
// starts), then the records. A dedicated block's: the MemBlock and one record.
constexpr size_t kUsedMapBytes = static_cast<size_t>(kPoolNodeCount) * sizeof(uint16_t);
constexpr size_t kStandardDescriptor = sizeof(MemBlock) + kUsedMapBytes + kPoolNodeCount * sizeof(MemNode);
constexpr size_t kDedicatedDescriptor = sizeof(MemBlock) + sizeof(MemNode);
static_assert(kStandard / kGranule == static_cast<uint32_t>(kPoolNodeCount), "one map entry per granule");
static_assert((sizeof(MemBlock) + kUsedMapBytes) % alignof(MemNode) == 0, "records follow the map aligned");
constexpr int kSaveStrMax = 4095;  // characters of formatted text SaveStr keeps

// Grows a request to the next multiple of the granule (1 -> 32, 32 -> 32).
uint32_t ToGranule(int32_t size) {
  // A positive int32_t plus 31 cannot wrap in 32 unsigned bits.
  return (static_cast<uint32_t>(size) + (kGranule - 1)) & ~(kGranule - 1);
}

bool IsDedicated(const MemBlock* block) {
  return block->pFree == nullptr && block->pUsed == nullptr;
}

char* ChunkEnd(const MemNode* node) {
  return node->pMemory + node->Size;
}

// Keeps errno as the allocator left it, for a SysError report that follows.
void ReportOutOfMemory() {
  const int allocatorErrno = errno;
  std::fprintf(stderr, kMsgErrorLine, kMsgOutOfMem);
  errno = allocatorErrno;
}

// Clears a chunk on its release. Chunks start on a 32-byte step of a
// page-aligned data area, so small ones are cleared with a few
// aligned stores in place of a library call.
inline void ClearChunk(char* start, uint32_t size) {
  if (size > 8 * kGranule) {
    std::memset(start, 0, size);
    return;
  }
  // Two 16-byte stores per granule; a chunk is at least one granule.
  using Wide = unsigned long long __attribute__((vector_size(16)));
  auto* wide = static_cast<Wide*>(__builtin_assume_aligned(start, 16));
  const Wide zero = {0, 0};
  for (uint32_t i = 0; i < size / kGranule; ++i) {
    wide[2 * i] = zero;
    wide[2 * i + 1] = zero;
  }
}

// The pool's own list operations: the heads and records are its own and
// never null, so they skip the checks of PushNode and PopNode.
inline void Link(MemNode** head, MemNode* node) {
  node->pPrev = nullptr;
  node->pNext = *head;
  if (*head != nullptr) (*head)->pPrev = node;
  *head = node;
}

inline void Unlink(MemNode** head, MemNode* node) {
  if (node->pPrev != nullptr) {
    node->pPrev->pNext = node->pNext;
  } else {
    *head = node->pNext;
  }
  if (node->pNext != nullptr) node->pNext->pPrev = node->pPrev;
}

// The free chunk that starts at address, or the one that ends there.
inline MemNode* FreeStartingAt(MemNode* head, const char* address) {
  while (head != nullptr && head->pMemory != address) head = head->pNext;
  return head;
}

inline MemNode* FreeEndingAt(MemNode* head, const char* address) {
  while (head != nullptr && ChunkEnd(head) != address) head = head->pNext;
  return head;
}

// Standard blocks are those with the map; a block made by GetNewBlock with
// a larger data area has none, and its chunks are found on its lists.
bool HasUsedMap(const MemBlock* block) {
  return block->Size == kStandard;
}

uint16_t* UsedMap(MemBlock* block) {
  return reinterpret_cast<uint16_t*>(block + 1);
}

size_t GranuleIndex(const MemBlock* block, const char* address) {
  return static_cast<size_t>(address - block->pData) / kGranule;
}

void MarkUsed(MemBlock* block, const MemNode* node) {
  if (HasUsedMap(block))
    UsedMap(block)[GranuleIndex(block, node->pMemory)] = static_cast<uint16_t>(node - block->Nodes + 1);
}

// The map entry of the granule where ptr starts in a standard block, or
// null when ptr is not on a granule step.
uint16_t* UsedMapEntry(MemBlock* block, const void* ptr) {
  const auto offset = static_cast<size_t>(static_cast<const char*>(ptr) - block->pData);
  return offset % kGranule == 0 ? &UsedMap(block)[offset / kGranule] : nullptr;
}

// The record of the chunk in use that starts at ptr in this block, or null.
// With take set, a standard block's map forgets it (the caller releases it).
MemNode* UsedChunkAt(MemBlock* block, const void* ptr, bool take = false) {
  if (!HasUsedMap(block)) return FindNode(ptr, 0, block->pUsed);
  uint16_t* entry = UsedMapEntry(block, ptr);
  if (entry == nullptr || *entry == 0) return nullptr;
  MemNode* node = &block->Nodes[*entry - 1];
  if (take) *entry = 0;
  return node;
}

// Whether a new block's pages are best mapped in with the block, in one
// request: on this kind of machine the first touch of a fresh page is its
// costliest part, and one request for all of them costs about half of
// touching them one by one. That pays when the block will be filled soon: a
// dedicated block holds one request that its caller is about to write, and a
// program that needs a second standard block is building something large
// (an option store). Small programs stay with their one block, touched only
// where used, and a very large request is left to be touched as its caller
// fills it.
bool WillBeFilled(uint32_t dataSize) {
  constexpr uint32_t kLargestPopulated = 16u << 20;
  return dataSize <= kLargestPopulated && (dataSize != kStandard || pMemB != nullptr);
}

// A zero-filled data area: a spare one of an earlier standard block, or pages
// of its own from the system; null when memory is exhausted.
char* MapDataArea(uint32_t dataSize) {
  if (dataSize == kStandard && SpareAreaCnt > 0) return SpareAreas[--SpareAreaCnt];
  const int populate = WillBeFilled(dataSize) ? MAP_POPULATE : 0;
  void* data = mmap(nullptr, dataSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
  return data != MAP_FAILED ? static_cast<char*>(data) : nullptr;
}

// Creates a block whose data area has dataSize bytes, registered at the head.
// Only the descriptor's head and map are cleared: each record is set in full
// when a chunk takes it. The data area comes zero-filled from the system.
MemBlock* NewBlock(uint32_t dataSize) {
  const bool standard = dataSize == kStandard;
  const size_t cleared = sizeof(MemBlock) + (standard ? kUsedMapBytes : 0);
  auto* raw = static_cast<char*>(std::malloc(standard ? kStandardDescriptor : kDedicatedDescriptor));
  char* data = raw ? MapDataArea(dataSize) : nullptr;
  if (data == nullptr) {
    std::free(raw);
    ReportOutOfMemory();
    return nullptr;
  }
  std::memset(raw, 0, cleared);
  auto* block = reinterpret_cast<MemBlock*>(raw);
  block->Nodes = reinterpret_cast<MemNode*>(raw + cleared);
  PushBlock(block);
  block->Size = dataSize;
  block->pData = data;
  MemNode* first = &block->Nodes[0];
  *first = MemNode{nullptr, nullptr, dataSize, data};
  block->pFree = first;
  block->NodeCnt = 1;
  return block;
}

void ReleaseBlock(MemBlock* block) {
  if (block == pKeptBlock) pKeptBlock = nullptr;
  PopBlock(block);
  if (block->Size == kStandard && SpareAreaCnt < kSpareAreaMax) {
    SpareAreas[SpareAreaCnt++] = block->pData;
  } else {
    munmap(block->pData, block->Size);
  }
  std::free(block);
}

// Puts a record that no chunk uses any more on the spare list, which is
// only ever taken from its head, so it is linked forwards only.
void SpareNode(MemBlock* block, MemNode* node) {
  node->pNext = block->pNodes;
  block->pNodes = node;
}

// A record for a new chunk: a spare one if any, else the next unused one.
MemNode* TakeNode(MemBlock* block) {
  if (MemNode* spare = block->pNodes) {
    block->pNodes = spare->pNext;
    return spare;
  }
  MemNode* node = &block->Nodes[block->NodeCnt];
  block->NodeCnt++;
  return node;
}

// Serves a standard request from the first free chunk of this block that is
// large enough; null when none is. Free chunks are already zero-filled.
void* CarveFromBlock(MemBlock* block, uint32_t size) {
  for (MemNode* free = block->pFree; free != nullptr; free = free->pNext) {
    if (free->Size < size) continue;
    MemNode* used = free;
    if (free->Size == size) {
      Unlink(&block->pFree, free);
    } else {
      used = TakeNode(block);
      used->Size = size;
      used->pMemory = free->pMemory;
      free->Size -= size;
      free->pMemory += size;
    }
    Link(&block->pUsed, used);
    MarkUsed(block, used);
    if (block == pKeptBlock) pKeptBlock = nullptr;
    return used->pMemory;
  }
  return nullptr;
}

void* GetDedicated(uint32_t size) {
  MemBlock* block = NewBlock(size);
  if (block == nullptr) return nullptr;
  block->pFree = nullptr;
  block->pUsed = nullptr;
  return block->pData;
}

// Gives a released chunk back to its standard block's free list, merging it
// with a free chunk that ends where it starts and one that starts where it ends.
void ReleaseChunk(MemBlock* block, MemNode* node) {
  bool merged = false;
  if (MemNode* before = FreeEndingAt(block->pFree, node->pMemory)) {
    before->Size += node->Size;
    SpareNode(block, node);
    node = before;  // the preceding chunk now stands for the released one
    merged = true;
  }
  if (MemNode* after = FreeStartingAt(block->pFree, ChunkEnd(node))) {
    after->Size += node->Size;
    after->pMemory = node->pMemory;
    if (merged) Unlink(&block->pFree, node);
    SpareNode(block, node);
    merged = true;
  }
  if (!merged) Link(&block->pFree, node);
}

// Moves a chunk to a new one for a request of size bytes; the old chunk
// stays untouched when no memory is left.
void* MoveChunk(void* ptr, uint32_t oldSize, int32_t size) {
  void* moved = GetMem(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, ptr, std::min(oldSize, ToGranule(size)));
  PutMem(ptr);
  return moved;
}

// Resizes a chunk in place using the free chunk that follows it; false when
// that chunk is missing or too small.
bool ResizeInPlace(MemBlock* block, MemNode* node, uint32_t size) {
  MemNode* after = FreeStartingAt(block->pFree, ChunkEnd(node));
  if (after == nullptr) return false;
  const uint64_t combined = static_cast<uint64_t>(node->Size) + after->Size;
  if (combined == size) {
    Unlink(&block->pFree, after);
    SpareNode(block, after);
  } else if (combined > size) {
    if (size > node->Size) {
      const uint32_t grow = size - node->Size;
      after->Size -= grow;
      after->pMemory += grow;
    } else {
      // The bytes given back join a free chunk, which stays zero-filled.
      const uint32_t shrink = node->Size - size;
      after->pMemory -= shrink;
      after->Size += shrink;
      std::memset(after->pMemory, 0, shrink);
    }
  } else {
    return false;
  }
  node->Size = size;
  return true;
}

}  // namespace

MemBlock* PoolBlocks() {
  return pMemB;
}

void ReleaseEmptyBlock() {
  if (pKeptBlock != nullptr) ReleaseBlock(pKeptBlock);
}

void PushBlock(MemBlock* block) {
  if (block == nullptr) return;
  block->pPrev = nullptr;
  block->pNext = pMemB;
  if (pMemB != nullptr) pMemB->pPrev = block;
  pMemB = block;
}

void PopBlock(MemBlock* block) {
  if (block == nullptr) return;
  if (block->pPrev != nullptr) {
    block->pPrev->pNext = block->pNext;
  } else if (pMemB == block) {
    pMemB = block->pNext;
  }
  if (block->pNext != nullptr) block->pNext->pPrev = block->pPrev;
  block->pNext = nullptr;
  block->pPrev = nullptr;
}

MemNode* PushNode(MemNode** head, MemNode* node) {
  if (head == nullptr || node == nullptr) return nullptr;
  node->pPrev = nullptr;
  node->pNext = *head;
  if (*head != nullptr) (*head)->pPrev = node;
  *head = node;
  return node;
}

MemNode* PopNode(MemNode** head, MemNode* node) {
  if (head == nullptr || node == nullptr) return nullptr;
  if (node->pPrev != nullptr) {
    node->pPrev->pNext = node->pNext;
  } else if (*head == node) {
    *head = node->pNext;
  }
  if (node->pNext != nullptr) node->pNext->pPrev = node->pPrev;
  node->pNext = nullptr;
  node->pPrev = nullptr;
  return node;
}

MemBlock* FindBlock(const void* address) {
  // Compared as integers: the address may belong to no block at all.
  const auto wanted = reinterpret_cast<uintptr_t>(address);
  for (MemBlock* block = pMemB; block != nullptr; block = block->pNext) {
    const auto start = reinterpret_cast<uintptr_t>(block->pData);
    if (wanted >= start && wanted - start < block->Size) return block;
  }
  return nullptr;
}

MemNode* FindNode(const void* address, int mode, MemNode* head) {
  if (address == nullptr) return nullptr;
  for (MemNode* node = head; node != nullptr; node = node->pNext) {
    const char* edge = mode == 0 ? node->pMemory : ChunkEnd(node);
    if (edge == address) return node;
  }
  return nullptr;
}

MemBlock* GetNewBlock(int32_t size) {
  const uint32_t wanted = size > 0 ? static_cast<uint32_t>(size) : 0;
  return NewBlock(wanted > kStandard ? wanted : kStandard);
}

void* GetMem(int32_t size) {
  if (size <= 0) return nullptr;
  const uint32_t bytes = ToGranule(size);
  if (bytes > kStandard) return GetDedicated(bytes);
  if (pMemB == nullptr && NewBlock(kStandard) == nullptr) return nullptr;
  for (MemBlock* block = pMemB; block != nullptr; block = block->pNext) {
    if (void* chunk = CarveFromBlock(block, bytes)) return chunk;
  }
  MemBlock* fresh = NewBlock(kStandard);
  return fresh ? CarveFromBlock(fresh, bytes) : nullptr;
}

void PutMem(void* ptr) {
  MemBlock* block = FindBlock(ptr);
  if (block == nullptr) return;
  if (IsDedicated(block)) {
    // Only the chunk's own start releases it; an address inside it is not
    // an address the pool handed out.
    if (ptr == block->pData) ReleaseBlock(block);
    return;
  }
  MemNode* node = UsedChunkAt(block, ptr, true);
  if (node == nullptr) return;
  Unlink(&block->pUsed, node);
  ClearChunk(node->pMemory, node->Size);
  if (block->pUsed == nullptr && pKeptBlock != nullptr) {
    // Another block is already kept empty: this one goes back whole, its
    // data area zero-filled for a later block.
    ReleaseBlock(block);
    return;
  }
  ReleaseChunk(block, node);
  if (block->pUsed == nullptr) pKeptBlock = block;
}

void* AdjustMem(void* ptr, int32_t size) {
  if (size <= 0) {
    if (ptr != nullptr) PutMem(ptr);
    return nullptr;
  }
  if (ptr == nullptr) return GetMem(size);
  const uint32_t bytes = ToGranule(size);
  MemBlock* block = FindBlock(ptr);
  if (block != nullptr && IsDedicated(block)) {
    if (ptr != block->pData) return GetMem(size);
    return MoveChunk(ptr, block->Size, size);
  }
  MemNode* node = block ? UsedChunkAt(block, ptr) : nullptr;
  if (node == nullptr) return GetMem(size);
  if (ResizeInPlace(block, node, bytes)) return ptr;
  return MoveChunk(ptr, node->Size, size);
}

char* SaveStr(const char* format, ...) {
  char text[kSaveStrMax + 1];
  const char* source = text;
  size_t length = 0;
  va_list args;
  va_start(args, format);
  if (std::strcmp(format, "%s") == 0) {
    // Outside text saved as it is, the most common call: copied directly,
    // without a pass through the formatter.
    va_list peek;
    va_copy(peek, args);
    const char* plain = va_arg(peek, const char*);
    va_end(peek);
    if (plain != nullptr) {
      source = plain;
      length = strnlen(plain, kSaveStrMax);
    }
  }
  if (source == text) {
    const int written = std::vsnprintf(text, sizeof text, format, args);
    length = written < 0 ? 0 : std::min(static_cast<size_t>(written), static_cast<size_t>(kSaveStrMax));
  }
  va_end(args);
  auto* saved = static_cast<char*>(GetMem(static_cast<int32_t>(length) + 1));
  if (saved == nullptr) SysError("%s", kMsgOutOfMem);
  std::memcpy(saved, source, length);
  saved[length] = '\0';
  return saved;
}

}  // namespace vprint
