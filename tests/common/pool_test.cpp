// The memory pool's placement is visible to its callers: these tests check
// chunk addresses, merging, dedicated blocks and in-place resizing against
// the block records themselves.
#include "common/pool.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace vprint {
namespace {

// Every test starts and ends with no chunk in use; the kept empty block is
// given back at both ends, so each test starts from an empty pool and
// addresses are predictable.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseEmptyBlock();
    ASSERT_EQ(PoolBlocks(), nullptr) << "an earlier test left chunks in the pool";
  }
  void TearDown() override {
    ReleaseEmptyBlock();
    EXPECT_EQ(PoolBlocks(), nullptr) << "this test left chunks in the pool";
  }
};

char* Get(int32_t size) {
  return static_cast<char*>(GetMem(size));
}

bool AllZero(const char* p, size_t n) {
  return std::all_of(p, p + n, [](char c) { return c == 0; });
}

// The free chunks of a block as (offset from the data area, size), list order.
std::vector<std::pair<long, uint32_t>> FreeChunks(const MemBlock* block) {
  std::vector<std::pair<long, uint32_t>> chunks;
  for (MemNode* n = block->pFree; n != nullptr; n = n->pNext)
    chunks.emplace_back(n->pMemory - block->pData, n->Size);
  return chunks;
}

using Chunks = std::vector<std::pair<long, uint32_t>>;

TEST_F(PoolTest, RequestsGrowToTheGranuleAndAreLaidOutFromTheStartOfTheBlock) {
  char* a = Get(1);
  char* b = Get(32);
  char* c = Get(33);
  char* d = Get(1);
  MemBlock* block = PoolBlocks();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->Size, 65536u);
  EXPECT_EQ(a, block->pData);
  EXPECT_EQ(b - a, 32);
  EXPECT_EQ(c - b, 32);
  EXPECT_EQ(d - c, 64);  // 33 grew to 64
  EXPECT_EQ(block->pUsed->pMemory, d) << "the used list holds the newest chunk first";
  EXPECT_EQ(FreeChunks(block), (Chunks{{160, 65536 - 160}}));
  for (char* p : {a, b, c, d}) PutMem(p);
}

TEST_F(PoolTest, ZeroAndNegativeSizesGiveNull) {
  EXPECT_EQ(GetMem(0), nullptr);
  EXPECT_EQ(GetMem(-5), nullptr);
  EXPECT_EQ(PoolBlocks(), nullptr);
}

TEST_F(PoolTest, ReusedMemoryComesBackZeroFilled) {
  char* keep = Get(32);
  char* p = Get(100);
  std::memset(p, 0x5a, 128);
  PutMem(p);
  char* again = Get(128);
  EXPECT_EQ(again, p);
  EXPECT_TRUE(AllZero(again, 128));
  PutMem(again);
  PutMem(keep);
}

TEST_F(PoolTest, FullSizeRequestTakesAWholeStandardBlock) {
  char* whole = Get(65536);
  MemBlock* first = PoolBlocks();
  EXPECT_EQ(whole, first->pData);
  EXPECT_EQ(first->pFree, nullptr);
  ASSERT_NE(first->pUsed, nullptr) << "a full standard block is not a dedicated one";
  char* next = Get(1);
  MemBlock* second = PoolBlocks();
  EXPECT_NE(second, first);
  EXPECT_EQ(next, second->pData);
  EXPECT_EQ(second->pNext, first) << "blocks are listed newest first";
  EXPECT_EQ(first->pPrev, second);
  PutMem(whole);  // the first block is kept empty: one free chunk, the whole area
  EXPECT_EQ(FreeChunks(first), (Chunks{{0, 65536}}));
  EXPECT_EQ(first->pUsed, nullptr);
  PutMem(next);  // a second empty block goes back at once
  EXPECT_EQ(PoolBlocks(), first);
  EXPECT_EQ(first->pNext, nullptr);
  EXPECT_EQ(first->pPrev, nullptr);
}

TEST_F(PoolTest, LargeRequestGetsADedicatedBlockReleasedWhole) {
  char* keep = Get(32);
  MemBlock* standard = PoolBlocks();
  char* big = Get(65537);
  MemBlock* dedicated = PoolBlocks();
  ASSERT_NE(dedicated, standard);
  EXPECT_EQ(big, dedicated->pData);
  EXPECT_EQ(dedicated->Size, 65568u);
  EXPECT_EQ(dedicated->pFree, nullptr);
  EXPECT_EQ(dedicated->pUsed, nullptr);
  EXPECT_TRUE(AllZero(big, 65568));
  PutMem(big + 32);  // not an address the pool handed out
  EXPECT_EQ(PoolBlocks(), dedicated);
  PutMem(big);
  EXPECT_EQ(PoolBlocks(), standard);
  PutMem(keep);
}

TEST_F(PoolTest, ReleasingTheLastChunkKeepsTheBlockForTheNextRequest) {
  char* only = Get(40);
  MemBlock* block = PoolBlocks();
  std::memset(only, 0x33, 64);
  PutMem(only);
  ASSERT_EQ(PoolBlocks(), block) << "the empty block is kept";
  EXPECT_EQ(block->pUsed, nullptr);
  EXPECT_EQ(FreeChunks(block), (Chunks{{0, 65536}}));
  char* again = Get(64);
  EXPECT_EQ(again, block->pData) << "served from the kept block";
  EXPECT_EQ(PoolBlocks(), block);
  EXPECT_EQ(block->pNext, nullptr) << "no new block";
  EXPECT_TRUE(AllZero(again, 64)) << "the released bytes were cleared";
  PutMem(again);
  ReleaseEmptyBlock();
  EXPECT_EQ(PoolBlocks(), nullptr);
  ReleaseEmptyBlock();  // nothing kept: no effect
  EXPECT_EQ(PoolBlocks(), nullptr);
}

// Only one empty block is kept, whichever order blocks empty in; blocks that
// still hold chunks are never given back.
TEST_F(PoolTest, OnlyOneEmptyBlockIsKept) {
  char* inOlder = Get(65536);
  MemBlock* older = PoolBlocks();
  char* inMiddle = Get(65536);
  MemBlock* middle = PoolBlocks();
  char* inNewer = Get(32);
  MemBlock* newer = PoolBlocks();
  PutMem(inMiddle);  // kept
  PutMem(inNewer);   // goes back
  EXPECT_EQ(PoolBlocks(), middle);
  EXPECT_EQ(middle->pNext, older);
  char* again = Get(65536);  // the kept block serves it, and is no longer empty
  EXPECT_EQ(again, middle->pData);
  PutMem(inOlder);  // now the older block is the kept one
  EXPECT_EQ(PoolBlocks(), middle);
  EXPECT_EQ(middle->pNext, older);
  EXPECT_EQ(older->pUsed, nullptr);
  PutMem(again);  // a second empty block: given back
  EXPECT_EQ(PoolBlocks(), older);
  EXPECT_EQ(older->pNext, nullptr);
  (void)newer;
}

TEST_F(PoolTest, BlocksGivenBackWholeComeBackZeroFilled) {
  // Three standard blocks, each filled by one chunk written all over; the
  // first to empty is kept, the others go back whole, and their memory
  // serves the next blocks.
  std::vector<char*> chunks;
  for (int i = 0; i < 3; ++i) {
    char* p = Get(65536);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5a, 65536);
    chunks.push_back(p);
  }
  for (char* p : chunks) PutMem(p);
  for (char*& p : chunks) {
    p = Get(65536);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, 65536));
  }
  for (char* p : chunks) PutMem(p);
}

TEST_F(PoolTest, FirstFitSearchesTheNewestBlockFirst) {
  char* hole = Get(32);
  char* rest = Get(65536 - 32);  // fills the first block
  MemBlock* older = PoolBlocks();
  char* inNewer = Get(32);
  MemBlock* newer = PoolBlocks();
  PutMem(hole);  // a free chunk in the older block
  char* next = Get(32);
  EXPECT_EQ(next, newer->pData + 32) << "served from the newest block, not the older one's hole";
  EXPECT_EQ(FreeChunks(older), (Chunks{{0, 32}}));
  for (char* p : {rest, inNewer, next}) PutMem(p);
}

TEST_F(PoolTest, ReleasedChunksMergeWithBothFreeNeighbours) {
  char* a = Get(32);
  char* b = Get(32);
  char* c = Get(32);
  char* d = Get(32);
  MemBlock* block = PoolBlocks();
  PutMem(a);
  PutMem(c);
  EXPECT_EQ(FreeChunks(block), (Chunks{{64, 32}, {0, 32}, {128, 65536 - 128}}));
  PutMem(b);  // between two free chunks
  EXPECT_EQ(FreeChunks(block), (Chunks{{0, 96}, {128, 65536 - 128}}));
  ASSERT_NE(block->pNodes, nullptr) << "merged records become spare";
  char* combined = Get(96);
  EXPECT_EQ(combined, a) << "the merged chunk is an exact fit";
  EXPECT_EQ(FreeChunks(block), (Chunks{{128, 65536 - 128}}));
  PutMem(d);
  EXPECT_EQ(FreeChunks(block), (Chunks{{96, 65536 - 96}})) << "merges with the free chunk before it";
  PutMem(combined);
}

TEST_F(PoolTest, UnknownAndRepeatedReleasesAreIgnored) {
  char* keep = Get(32);
  char* p = Get(64);
  MemBlock* block = PoolBlocks();
  char local = 0;
  PutMem(nullptr);
  PutMem(&local);
  PutMem(p + 32);  // inside a chunk, not its start
  PutMem(p + 5);   // nor between granules
  EXPECT_EQ(FreeChunks(block), (Chunks{{96, 65536 - 96}}));
  PutMem(p);
  const Chunks afterOne = FreeChunks(block);
  PutMem(p);
  EXPECT_EQ(FreeChunks(block), afterOne);
  EXPECT_EQ(block->pUsed->pMemory, keep);
  PutMem(keep);
}

TEST_F(PoolTest, EveryRecordOfAFullBlockIsUsedWithoutRunningOut) {
  std::vector<char*> chunks;
  for (int i = 0; i < kPoolNodeCount; ++i) chunks.push_back(Get(32));
  MemBlock* block = PoolBlocks();
  EXPECT_EQ(block->NodeCnt, kPoolNodeCount);
  EXPECT_EQ(block->pFree, nullptr);
  EXPECT_EQ(chunks.back(), block->pData + 65536 - 32);
  // Free every other chunk, then fill the holes again: records are recycled.
  for (size_t i = 0; i < chunks.size(); i += 2) PutMem(chunks[i]);
  for (size_t i = 0; i < chunks.size(); i += 2) chunks[i] = Get(32);
  EXPECT_EQ(PoolBlocks(), block) << "the holes were enough, no new block";
  EXPECT_EQ(block->NodeCnt, kPoolNodeCount);
  for (char* p : chunks) PutMem(p);
}

TEST_F(PoolTest, AdjustGrowsInPlaceIntoAFollowingFreeChunkWithZeroedBytes) {
  char* p = Get(32);
  char* scratch = Get(256);
  std::memset(scratch, 0x7f, 256);
  PutMem(scratch);  // dirty bytes now belong to the free chunk after p
  std::memset(p, 'x', 32);
  char* grown = static_cast<char*>(AdjustMem(p, 100));
  EXPECT_EQ(grown, p);
  EXPECT_EQ(PoolBlocks()->pUsed->Size, 128u);
  EXPECT_EQ(std::string(grown, 32), std::string(32, 'x'));
  EXPECT_TRUE(AllZero(grown + 32, 96));
  char* after = Get(32);
  EXPECT_EQ(after, p + 128) << "the rest of the free chunk is still available";
  PutMem(after);
  PutMem(grown);
}

TEST_F(PoolTest, AdjustTakesAnExactlyFittingFreeChunkWhole) {
  char* p = Get(32);
  char* gap = Get(64);
  char* fence = Get(32);
  MemBlock* block = PoolBlocks();
  std::memset(gap, 0x11, 64);
  PutMem(gap);
  EXPECT_EQ(AdjustMem(p, 96), p);
  EXPECT_TRUE(AllZero(p + 32, 64));
  EXPECT_EQ(FreeChunks(block), (Chunks{{128, 65536 - 128}}));
  PutMem(fence);
  PutMem(p);
}

TEST_F(PoolTest, AdjustShrinksInPlaceWhenAFreeChunkFollows) {
  char* p = Get(128);
  MemBlock* block = PoolBlocks();
  std::memset(p, 'y', 128);
  EXPECT_EQ(AdjustMem(p, 40), p);
  EXPECT_EQ(FreeChunks(block), (Chunks{{64, 65536 - 64}}));
  EXPECT_EQ(std::string(p, 40), std::string(40, 'y'));
  PutMem(p);
}

// Free chunks stay zero-filled: bytes a chunk gives back by shrinking are
// cleared, so growing it again (or another chunk taking them) finds zeros.
TEST_F(PoolTest, BytesGivenBackByShrinkingAreZeroWhenTakenAgain) {
  char* p = Get(128);
  std::memset(p, 'y', 128);
  ASSERT_EQ(AdjustMem(p, 40), p);
  ASSERT_EQ(AdjustMem(p, 128), p);
  EXPECT_EQ(std::string(p, 64), std::string(64, 'y'));
  EXPECT_TRUE(AllZero(p + 64, 64));
  ASSERT_EQ(AdjustMem(p, 40), p);
  char* next = Get(64);
  EXPECT_EQ(next, p + 64);
  EXPECT_TRUE(AllZero(next, 64));
  PutMem(next);
  PutMem(p);
}

// A dedicated block's descriptor holds the one record it can need, not the
// record array of a standard block.
TEST_F(PoolTest, DedicatedBlockDescriptorHoldsOneRecord) {
  char* big = Get(200000);
  MemBlock* dedicated = PoolBlocks();
  EXPECT_EQ(dedicated->NodeCnt, 1);
  EXPECT_LT(malloc_usable_size(dedicated), sizeof(MemBlock) + 4 * sizeof(MemNode));
  char* small = Get(32);
  EXPECT_GE(malloc_usable_size(PoolBlocks()), sizeof(MemBlock) + kPoolNodeCount * sizeof(MemNode));
  PutMem(big);
  PutMem(small);
}

TEST_F(PoolTest, AdjustMovesAChunkFollowedByAUsedChunkAndKeepsItsContent) {
  char* p = Get(64);
  char* fence = Get(32);
  std::memcpy(p, "content", 8);
  char* grown = static_cast<char*>(AdjustMem(p, 200));
  EXPECT_NE(grown, p);
  EXPECT_STREQ(grown, "content");
  EXPECT_TRUE(AllZero(grown + 64, 160));
  // Shrinking with no free chunk after it moves as well.
  char* refill = Get(64);  // the old place, an exact fit
  EXPECT_EQ(refill, p);
  char* fence2 = Get(32);
  EXPECT_EQ(fence2, grown + 224);
  char* shrunk = static_cast<char*>(AdjustMem(grown, 32));
  EXPECT_NE(shrunk, grown);
  EXPECT_STREQ(shrunk, "content");
  for (char* q : {fence, refill, fence2, shrunk}) PutMem(q);
}

TEST_F(PoolTest, AdjustMovesDedicatedBlocksAndReleasesThem) {
  char* big = static_cast<char*>(AdjustMem(nullptr, 70000));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(PoolBlocks()->Size, 70016u);
  big[69999] = 'z';
  char* bigger = static_cast<char*>(AdjustMem(big, 90000));
  EXPECT_EQ(bigger[69999], 'z');
  EXPECT_EQ(PoolBlocks()->Size, 90016u);
  EXPECT_EQ(PoolBlocks()->pNext, nullptr) << "the old dedicated block was given back";
  bigger[0] = 'a';
  char* small = static_cast<char*>(AdjustMem(bigger, 100));
  EXPECT_EQ(small[0], 'a');
  EXPECT_EQ(PoolBlocks()->Size, 65536u);
  EXPECT_EQ(PoolBlocks()->pNext, nullptr);
  PutMem(small);
}

TEST_F(PoolTest, AdjustWithNullOrZeroOrAForeignAddress) {
  char* p = static_cast<char*>(AdjustMem(nullptr, 10));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, PoolBlocks()->pData);
  EXPECT_EQ(AdjustMem(nullptr, 0), nullptr);
  char local[4] = "abc";
  char* fresh = static_cast<char*>(AdjustMem(local, 64));
  EXPECT_EQ(fresh, p + 32) << "a foreign address gets a new chunk";
  EXPECT_STREQ(local, "abc");
  EXPECT_EQ(AdjustMem(fresh, 0), nullptr);
  EXPECT_EQ(AdjustMem(p, 0), nullptr);
  EXPECT_EQ(PoolBlocks()->pUsed, nullptr) << "size 0 released both chunks";
}

// Checks that the chunks of every standard block tile its data area exactly.
void ExpectBlocksTiled() {
  for (MemBlock* block = PoolBlocks(); block != nullptr; block = block->pNext) {
    if (block->pFree == nullptr && block->pUsed == nullptr) continue;  // dedicated
    std::vector<std::tuple<char*, uint32_t, bool>> chunks;  // start, size, free
    for (MemNode* list : {block->pFree, block->pUsed}) {
      for (MemNode* n = list; n != nullptr; n = n->pNext) chunks.emplace_back(n->pMemory, n->Size, list == block->pFree);
    }
    std::sort(chunks.begin(), chunks.end());
    char* expected = block->pData;
    bool previousFree = false;
    for (const auto& [start, size, free] : chunks) {
      ASSERT_EQ(start, expected) << "gap or overlap in a block";
      ASSERT_TRUE(size > 0 && size % 32 == 0);
      ASSERT_FALSE(free && previousFree) << "two free neighbours left unmerged";
      previousFree = free;
      expected += size;
    }
    ASSERT_EQ(expected, block->pData + block->Size);
  }
}

// Random requests, releases and resizes: the blocks stay tiled, every chunk
// keeps its own content, and new or added bytes are zero.
TEST_F(PoolTest, RandomUseKeepsBlocksTiledAndContentIntact) {
  struct Live {
    char* p;
    int32_t size;
    char fill;
  };
  std::vector<Live> live;
  unsigned seed = 12345;
  auto next = [&seed](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  auto sizeOf = [&next] { return static_cast<int32_t>(next(8) == 0 ? 1 + next(100000) : 1 + next(3000)); };
  for (int step = 0; step < 4000; ++step) {
    const unsigned action = next(10);
    if (action < 5 || live.empty()) {
      const int32_t size = sizeOf();
      char* p = Get(size);
      ASSERT_NE(p, nullptr);
      ASSERT_TRUE(AllZero(p, static_cast<size_t>(size)));
      const char fill = static_cast<char>(1 + next(250));
      std::memset(p, fill, static_cast<size_t>(size));
      live.push_back({p, size, fill});
    } else if (action < 8) {
      const size_t i = next(static_cast<unsigned>(live.size()));
      PutMem(live[i].p);
      live[i] = live.back();
      live.pop_back();
    } else {
      Live& l = live[next(static_cast<unsigned>(live.size()))];
      const int32_t size = sizeOf();
      char* p = static_cast<char*>(AdjustMem(l.p, size));
      ASSERT_NE(p, nullptr);
      const int32_t kept = std::min(size, l.size);
      ASSERT_EQ(std::string(p, kept), std::string(kept, l.fill)) << "content lost in a resize";
      // Bytes beyond the old chunk are new and zero; the rest of the old
      // chunk's last granule may still hold what was written there before.
      const int32_t oldChunk = (l.size + 31) / 32 * 32;
      if (size > oldChunk) {
        ASSERT_TRUE(AllZero(p + oldChunk, static_cast<size_t>(size - oldChunk)));
      }
      std::memset(p, l.fill, static_cast<size_t>(size));
      l.p = p;
      l.size = size;
    }
    if (step % 50 == 0) {
      ASSERT_NO_FATAL_FAILURE(ExpectBlocksTiled());
    }
  }
  ASSERT_NO_FATAL_FAILURE(ExpectBlocksTiled());
  for (const Live& l : live) {
    ASSERT_EQ(std::string(l.p, l.size), std::string(l.size, l.fill)) << "a chunk was overwritten";
    PutMem(l.p);
  }
}

TEST_F(PoolTest, RecordListHelpersRejectNullArguments) {
  MemNode node{};
  MemNode* head = nullptr;
  EXPECT_EQ(PushNode(nullptr, &node), nullptr);
  EXPECT_EQ(PushNode(&head, nullptr), nullptr);
  EXPECT_EQ(PopNode(&head, nullptr), nullptr);
  EXPECT_EQ(PushNode(&head, &node), &node);
  EXPECT_EQ(FindNode(nullptr, 0, head), nullptr);
  EXPECT_EQ(FindNode(&node, 0, nullptr), nullptr);
  EXPECT_EQ(PopNode(&head, &node), &node);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(FindBlock(&node), nullptr);
}

TEST_F(PoolTest, SaveStrFormatsIntoAPoolChunk) {
  char* s = SaveStr("%s-%d", "job", 42);
  EXPECT_STREQ(s, "job-42");
  EXPECT_NE(FindBlock(s), nullptr);
  char* empty = SaveStr("%s", "");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  const std::string longText(5000, 'q');
  char* cut = SaveStr("%s", longText.c_str());
  EXPECT_EQ(std::strlen(cut), 4095u);
  const std::string withFormatChars = "100% %s %n";
  char* literal = SaveStr("%s", withFormatChars.c_str());
  EXPECT_EQ(literal, withFormatChars);
  for (char* p : {s, empty, cut, literal}) PutMem(p);
}

TEST_F(PoolTest, PoolStrHolderReleasesItsChunk) {
  {
    PoolStr held(SaveStr("held"));
    ASSERT_NE(PoolBlocks(), nullptr);
    EXPECT_NE(PoolBlocks()->pUsed, nullptr);
  }
  EXPECT_EQ(PoolBlocks()->pUsed, nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
#define VPRINT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VPRINT_ASAN 1
#endif
#endif

// Caps the process's address space a little above what it uses now, so the
// system allocator soon refuses memory.
void CapAddressSpace() {
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (8u << 20);
  rlimit cap{limit, limit};
  setrlimit(RLIMIT_AS, &cap);
}

using PoolOutOfMemoryDeathTest = PoolTest;

TEST_F(PoolOutOfMemoryDeathTest, GetMemAndAdjustMemReportAndReturnNull) {
#ifdef VPRINT_ASAN
  GTEST_SKIP() << "the address sanitizer reserves address space of its own";
#endif
  EXPECT_EXIT(
      {
        CapAddressSpace();
        char* keep = static_cast<char*>(GetMem(32));
        std::strcpy(keep, "kept");
        // Each refused request reports once; the largest one included.
        const bool getFailed = GetMem(1 << 30) == nullptr && GetMem(INT32_MAX) == nullptr;
        const bool adjustFailed =
            AdjustMem(keep, 1 << 30) == nullptr && AdjustMem(keep, INT32_MAX) == nullptr;
        const bool untouched = std::strcmp(keep, "kept") == 0 && FindBlock(keep) != nullptr;
        std::exit(getFailed && adjustFailed && untouched ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "^(ERROR: Unable to allocate memory\n){4}$");
}

TEST_F(PoolOutOfMemoryDeathTest, SaveStrEndsTheProcessWhenMemoryRunsOut) {
#ifdef VPRINT_ASAN
  GTEST_SKIP() << "the address sanitizer reserves address space of its own";
#endif
  EXPECT_EXIT(
      {
        CapAddressSpace();
        const std::string text(4000, 's');
        for (;;) SaveStr("%s", text.c_str());
      },
      ::testing::ExitedWithCode(1), ": Unable to allocate memory : Cannot allocate memory\n$");
}

}  // namespace
}  // namespace vprint
