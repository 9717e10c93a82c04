// The per-process memory pool and the string store.
//
// Every dynamic object of the suite is a zero-filled chunk carved out of
// 64 KiB blocks (requests above 64 KiB get a dedicated block of their own).
// Chunks grow to a 32-byte granule; the search is first fit, newest block
// first; released chunks merge with free neighbours. A standard block whose
// last chunk in use is released stays as the pool's one kept empty block,
// so a program that keeps taking and releasing a chunk does not ask the
// system for a block each time; any further block that empties is given up
// at once (its zero-filled data area kept for up to four later blocks, the
// rest returned to the system), and a dedicated block goes back with its
// chunk.
// Single-threaded: plain process-global state, no locks.
#pragma once

#include <cstdint>
#include <memory>

namespace vprint {

inline constexpr int32_t kPoolGranule = 32;
inline constexpr int32_t kPoolStandardBlock = 65536;
inline constexpr int32_t kPoolNodeCount = 2048;

struct MemNode {
  MemNode* pNext;  // next record in its list
  MemNode* pPrev;  // previous record in its list
  uint32_t Size;   // chunk size, a positive multiple of 32
  char* pMemory;   // start of the chunk inside the block's data area
};

struct MemBlock {
  MemBlock* pNext;  // the block created before this one
  MemBlock* pPrev;  // the block created after this one
  uint32_t Size;    // size of the data area
  char* pData;      // the data area (its own system allocation)
  MemNode* pFree;   // free chunks
  MemNode* pUsed;   // chunks in use, newest first
  MemNode* pNodes;  // spare records
  MemNode* Nodes;   // chunk records, held in the descriptor's own allocation:
                    // kPoolNodeCount for a standard block, 1 for a dedicated one
  int32_t NodeCnt;  // records taken from Nodes so far
};

// Zero-filled chunk of at least size bytes; null for 0 or when out of memory.
void* GetMem(int32_t size);
// Releases a chunk; null and unknown addresses are ignored.
void PutMem(void* ptr);
// Resizes a chunk (in place when the following chunk is free); null for size 0.
// Bytes beyond the old chunk (its size rounded up to 32) are zero; bytes of the
// old chunk past the size once asked for keep whatever was written there.
void* AdjustMem(void* ptr, int32_t size);

MemBlock* GetNewBlock(int32_t size);
void PushBlock(MemBlock* block);
void PopBlock(MemBlock* block);
MemNode* PushNode(MemNode** head, MemNode* node);
MemNode* PopNode(MemNode** head, MemNode* node);
MemBlock* FindBlock(const void* address);
// mode 0: record whose pMemory equals address; mode 1: whose end equals it.
MemNode* FindNode(const void* address, int mode, MemNode* head);
// The newest block (pMemB), for inspection.
MemBlock* PoolBlocks();
// Gives the kept empty block back to the system, if there is one.
void ReleaseEmptyBlock();

// New pool string holding the formatted text (at most 4,095 characters).
// Never returns null: running out of memory ends the process.
char* SaveStr(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Typed allocation from the pool.
template <class T>
T* GetMemOf(int32_t count = 1) {
  return static_cast<T*>(GetMem(static_cast<int32_t>(sizeof(T)) * count));
}

// RAII holder for a pool chunk or pool string.
struct PoolDeleter {
  void operator()(void* ptr) const { PutMem(ptr); }
};
template <class T>
using PoolPtr = std::unique_ptr<T, PoolDeleter>;
using PoolStr = std::unique_ptr<char, PoolDeleter>;

}  // namespace vprint
