// The memory pool, string store and token lookup against the system
// allocator, for the patterns the suite uses: short-lived chunks released
// newest first, many small strings released in either order, a list grown
// piece by piece, and a name looked up in a directory list.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/pool.hpp"
#include "common/token.hpp"

namespace {

using vprint::AdjustMem;
using vprint::GetMem;
using vprint::PutMem;
using vprint::SaveStr;

// Keeps one chunk in use for the length of a benchmark, as every program
// does, so the pool's block is not given back after each release.
struct ResidentChunk {
  ResidentChunk() : chunk(GetMem(64)) {}
  ~ResidentChunk() { PutMem(chunk); }
  void* chunk;
};

// --- one chunk obtained and released at once ---------------------------------

void BM_PoolPairNewestFirst(benchmark::State& state) {
  ResidentChunk resident;
  const auto size = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    void* p = GetMem(size);
    benchmark::DoNotOptimize(p);
    PutMem(p);
  }
}
BENCHMARK(BM_PoolPairNewestFirst)->Arg(24)->Arg(200)->Arg(2000);

// A chunk taken and released while no other chunk is in use: the pool keeps
// its emptied block for the next request.
void BM_PoolLonelyPair(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    void* p = GetMem(size);
    benchmark::DoNotOptimize(p);
    PutMem(p);
  }
  vprint::ReleaseEmptyBlock();
}
BENCHMARK(BM_PoolLonelyPair)->Arg(24)->Arg(200);

void BM_MallocPair(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_MallocPair)->Arg(24)->Arg(200)->Arg(2000);

// The pool hands out zero-filled memory; calloc is the like-for-like peer.
void BM_CallocPair(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::calloc(1, size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_CallocPair)->Arg(24)->Arg(200)->Arg(2000);

// A data-file name such as "D12.job84". (Built by appending: GCC 12 warns
// falsely about a literal + std::string at -O3.)
std::string JobFileName(int number, const char* middle, int suffix) {
  std::string name = "D";
  name += std::to_string(number);
  name += middle;
  name += std::to_string(suffix);
  return name;
}

// --- many small strings ------------------------------------------------------

std::vector<std::string> FileNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(JobFileName(i % 10000, ".report_", i));
  return names;
}

void BM_SaveStrRelease(benchmark::State& state) {
  const auto names = FileNames(static_cast<int>(state.range(0)));
  const bool newestFirst = state.range(1) != 0;
  std::vector<char*> saved(names.size());
  ResidentChunk resident;
  for (auto _ : state) {
    for (size_t i = 0; i < names.size(); ++i) saved[i] = SaveStr("%s", names[i].c_str());
    if (newestFirst) {
      for (size_t i = saved.size(); i-- > 0;) PutMem(saved[i]);
    } else {
      for (char* s : saved) PutMem(s);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveStrRelease)
    ->ArgNames({"strings", "newest_first"})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Args({10000, 1})
    ->Args({10000, 0});

void BM_StrdupRelease(benchmark::State& state) {
  const auto names = FileNames(static_cast<int>(state.range(0)));
  const bool newestFirst = state.range(1) != 0;
  std::vector<char*> saved(names.size());
  for (auto _ : state) {
    for (size_t i = 0; i < names.size(); ++i) saved[i] = strdup(names[i].c_str());
    if (newestFirst) {
      for (size_t i = saved.size(); i-- > 0;) std::free(saved[i]);
    } else {
      for (char* s : saved) std::free(s);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StrdupRelease)
    ->ArgNames({"strings", "newest_first"})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Args({10000, 1})
    ->Args({10000, 0});

// --- a list grown one name at a time -----------------------------------------

// Appends names of about 12 characters to one buffer, as the directory lists
// are built, until it holds the given number of bytes.
void BM_AdjustMemGrowList(benchmark::State& state) {
  const auto target = static_cast<int32_t>(state.range(0));
  ResidentChunk resident;
  for (auto _ : state) {
    char* list = nullptr;
    for (int32_t length = 12; length <= target; length += 12) {
      list = static_cast<char*>(AdjustMem(list, length + 1));
      std::memcpy(list + length - 12, " D1234.rep  ", 12);
    }
    benchmark::DoNotOptimize(list);
    PutMem(list);
  }
}
BENCHMARK(BM_AdjustMemGrowList)->Arg(4096)->Arg(60000);

void BM_ReallocGrowList(benchmark::State& state) {
  const auto target = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    char* list = nullptr;
    for (size_t length = 12; length <= target; length += 12) {
      list = static_cast<char*>(std::realloc(list, length + 1));
      std::memcpy(list + length - 12, " D1234.rep  ", 12);
    }
    benchmark::DoNotOptimize(list);
    std::free(list);
  }
}
BENCHMARK(BM_ReallocGrowList)->Arg(4096)->Arg(60000);

// --- a name looked up in a directory list of 10,000 names --------------------

std::string DirectoryList(int count) {
  std::string list = " . .. ";
  for (int i = 0; i < count; ++i) list += JobFileName(i, ".job", i * 7) + " ";
  return list;
}

void BM_FindTokenDirectoryList(benchmark::State& state) {
  const std::string list = DirectoryList(10000);
  const int wanted = static_cast<int>(state.range(0));
  const std::string name = JobFileName(wanted, ".job", wanted * 7);
  for (auto _ : state) benchmark::DoNotOptimize(vprint::FindToken(name.c_str(), list.c_str()));
}
BENCHMARK(BM_FindTokenDirectoryList)->ArgName("position")->Arg(0)->Arg(5000)->Arg(9999);

void BM_FindTokenMissingName(benchmark::State& state) {
  const std::string list = DirectoryList(10000);
  for (auto _ : state) benchmark::DoNotOptimize(vprint::FindToken("D77.absent", list.c_str()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_FindTokenMissingName);

}  // namespace

BENCHMARK_MAIN();
