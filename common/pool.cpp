// The per-process memory pool and the string store.
//
// Blocks are kept newest first in pMemB. A standard block owns a 64 KiB data
// area that its free and used chunk lists tile exactly; a dedicated block
// serves one request above 64 KiB and is recognised by both lists being empty.
// The pool trusts only its own records: addresses handed to PutMem or
// AdjustMem that are not the start of a chunk in use are ignored.
#include "common/pool.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/errors.hpp"
#include "common/vprintbase.hpp"

namespace vprint {

namespace {

MemBlock* pMemB = nullptr;  // the newest block; older ones follow through pNext

constexpr uint32_t kStandard = static_cast<uint32_t>(kPoolStandardBlock);
constexpr int kSaveStrMax = 4095;  // characters of formatted text SaveStr keeps

// Grows a request to the next multiple of the granule (1 -> 32, 32 -> 32).
uint32_t ToGranule(int32_t size) {
  const uint32_t bytes = static_cast<uint32_t>(size);
  const uint32_t granule = static_cast<uint32_t>(kPoolGranule);
  uint32_t rounded = (bytes / granule) * granule;
  if (bytes % granule != 0) rounded += granule;
  return rounded;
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

// Creates a block whose data area has dataSize bytes, registered at the head.
MemBlock* NewBlock(uint32_t dataSize) {
  auto* block = static_cast<MemBlock*>(std::calloc(1, sizeof(MemBlock)));
  char* data = block ? static_cast<char*>(std::malloc(dataSize)) : nullptr;
  if (data == nullptr) {
    std::free(block);
    ReportOutOfMemory();
    return nullptr;
  }
  PushBlock(block);
  block->Size = dataSize;
  block->pData = data;
  MemNode* first = &block->Nodes[0];
  first->Size = dataSize;
  first->pMemory = data;
  block->pFree = first;
  block->NodeCnt = 1;
  return block;
}

void ReleaseBlock(MemBlock* block) {
  PopBlock(block);
  std::free(block->pData);
  std::free(block);
}

// A record for a new chunk: a spare one if any, else the next unused one.
MemNode* TakeNode(MemBlock* block) {
  if (block->pNodes != nullptr) return PopNode(&block->pNodes, block->pNodes);
  MemNode* node = &block->Nodes[block->NodeCnt];
  block->NodeCnt++;
  return node;
}

// Serves a standard request from the first free chunk of this block that is
// large enough; null when none is.
void* CarveFromBlock(MemBlock* block, uint32_t size) {
  for (MemNode* free = block->pFree; free != nullptr; free = free->pNext) {
    if (free->Size == size) {
      PopNode(&block->pFree, free);
      PushNode(&block->pUsed, free);
      std::memset(free->pMemory, 0, size);
      return free->pMemory;
    }
    if (free->Size > size) {
      MemNode* used = TakeNode(block);
      used->Size = size;
      used->pMemory = free->pMemory;
      std::memset(used->pMemory, 0, size);
      PushNode(&block->pUsed, used);
      free->Size -= size;
      free->pMemory += size;
      return used->pMemory;
    }
  }
  return nullptr;
}

void* GetDedicated(uint32_t size) {
  MemBlock* block = NewBlock(size);
  if (block == nullptr) return nullptr;
  std::memset(block->pData, 0, size);
  block->pFree = nullptr;
  block->pUsed = nullptr;
  return block->pData;
}

// Gives a released chunk back to its standard block's free list, merging it
// with a free chunk that ends where it starts and one that starts where it ends.
void ReleaseChunk(MemBlock* block, MemNode* node) {
  bool merged = false;
  if (MemNode* before = FindNode(node->pMemory, 1, block->pFree)) {
    before->Size += node->Size;
    PushNode(&block->pNodes, node);
    node = before;  // the preceding chunk now stands for the released one
    merged = true;
  }
  if (MemNode* after = FindNode(ChunkEnd(node), 0, block->pFree)) {
    after->Size += node->Size;
    after->pMemory = node->pMemory;
    if (merged) PopNode(&block->pFree, node);
    PushNode(&block->pNodes, node);
    merged = true;
  }
  if (!merged) PushNode(&block->pFree, node);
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
  MemNode* after = FindNode(ChunkEnd(node), 0, block->pFree);
  if (after == nullptr) return false;
  const uint64_t combined = static_cast<uint64_t>(node->Size) + after->Size;
  if (combined == size) {
    PopNode(&block->pFree, after);
    std::memset(after->pMemory, 0, after->Size);
    PushNode(&block->pNodes, after);
  } else if (combined > size) {
    if (size > node->Size) {
      const uint32_t grow = size - node->Size;
      std::memset(after->pMemory, 0, grow);
      after->Size -= grow;
      after->pMemory += grow;
    } else {
      const uint32_t shrink = node->Size - size;
      after->pMemory -= shrink;
      after->Size += shrink;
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
  MemNode* node = FindNode(ptr, 0, block->pUsed);
  if (node == nullptr) return;
  PopNode(&block->pUsed, node);
  ReleaseChunk(block, node);
  if (block->pUsed == nullptr) ReleaseBlock(block);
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
  MemNode* node = block ? FindNode(ptr, 0, block->pUsed) : nullptr;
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
