// Throughput of the text-to-PostScript converter: generated texts converted
// to /dev/null in memory, in bytes per second. Whole commands are timed
// against the peers with bench_textps_convert (bench/textps_bench.sh).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "driver/jobwriter.hpp"
#include "driver/textps.hpp"

namespace {

// A text of the given size with lines of 0 to 300 bytes, tabs, form feeds
// and bytes that need escaping (share given in percent).
std::string MixedText(size_t size, int escapedPercent) {
  std::mt19937 random(20261214);
  std::string text;
  text.reserve(size);
  while (text.size() < size) {
    size_t length = random() % 301;
    for (size_t i = 0; i < length; ++i) {
      unsigned roll = random() % 100;
      if (roll < 15) {
        text += roll < 2 ? '\t' : ' ';
      } else if (roll < 15u + static_cast<unsigned>(escapedPercent)) {
        static const char kEscaped[] = "()\\\x80\xe9\xff\r\x01";
        text += kEscaped[random() % 8];
      } else {
        text += static_cast<char>('a' + random() % 26);
      }
    }
    if (random() % 400 == 0) text += '\f';
    text += '\n';
  }
  text.resize(size);
  return text;
}

void ConvertText(benchmark::State& state, int escapedPercent) {
  char path[] = "/tmp/textps-bench-XXXXXX";
  int fd = mkstemp(path);
  std::string text = MixedText(8 << 20, escapedPercent);
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) state.SkipWithError("write");
  close(fd);
  vprint::InitJobParams(&vprint::JobWriter().job_params);
  vprint::SetupAscIIParams();
  vprint::JobWriter().pPrintOut = std::fopen("/dev/null", "w");
  fd = open(path, O_RDONLY | O_CLOEXEC);
  for (auto _ : state) vprint::ascii_print(fd, "bench", vprint::JobWriter().TextJobParams);
  close(fd);
  std::fclose(vprint::JobWriter().pPrintOut);
  unlink(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_MixedText(benchmark::State& state) {
  ConvertText(state, 2);
}
void BM_EscapeHeavyText(benchmark::State& state) {
  ConvertText(state, 40);
}
BENCHMARK(BM_MixedText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscapeHeavyText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
