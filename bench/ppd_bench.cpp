// Load time of the largest real PPD files: the suite's option store
// (LoadPpdFile) against the PPD library of the print-system peer
// (ppdOpenFile), on the same files in the same run. Releasing the result is
// done outside the timed part on both sides: the front end loads once and
// never releases its store. Without the peer's development files only the suite's own
// parser is measured.
#include <benchmark/benchmark.h>
#if VPRINT_BENCH_PEER_PPD
#include <cups/ppd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ppd/ppd.hpp"

namespace {

constexpr int kLargestFiles = 5;

// The five largest *.ppd files of the shared corpus, largest first.
std::vector<std::string> LargestPpds(const std::string& dir) {
  std::vector<std::pair<uintmax_t, std::string>> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.path().extension() == ".ppd") files.emplace_back(entry.file_size(), entry.path().string());
  }
  std::sort(files.rbegin(), files.rend());
  std::vector<std::string> paths;
  for (int i = 0; i < kLargestFiles && i < static_cast<int>(files.size()); ++i)
    paths.push_back(files[i].second);
  return paths;
}

void BM_LoadPpdFile(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    int result = vprint::LoadPpdFile(path.c_str());
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    vprint::ReleasePpdStore();
    state.ResumeTiming();
    if (result != vprint::kPpdLoaded) state.SkipWithError("LoadPpdFile failed");
  }
}

#if VPRINT_BENCH_PEER_PPD
// The peer marks its PPD functions deprecated; they are still what it uses
// to read PPD files, and what is compared here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void BM_PeerPpdOpenFile(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    ppd_file_t* ppd = ppdOpenFile(path.c_str());
    benchmark::DoNotOptimize(ppd);
    if (ppd == nullptr) {
      state.SkipWithError("ppdOpenFile failed");
      break;
    }
    state.PauseTiming();
    ppdClose(ppd);
    state.ResumeTiming();
  }
}
#pragma GCC diagnostic pop
#endif

}  // namespace

int main(int argc, char** argv) {
  // The parser's warnings go to a null stream so that terminal output is not
  // what is measured.
  std::FILE* silenced = std::fopen("/dev/null", "w");
  if (silenced != nullptr) stderr = silenced;
  for (const std::string& path : LargestPpds(VPRINT_BENCH_PPD_DIR)) {
    std::string name = std::filesystem::path(path).filename().string();
    benchmark::RegisterBenchmark(("LoadPpdFile/" + name).c_str(), BM_LoadPpdFile, path);
#if VPRINT_BENCH_PEER_PPD
    benchmark::RegisterBenchmark(("PeerPpdOpenFile/" + name).c_str(), BM_PeerPpdOpenFile, path);
#endif
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
