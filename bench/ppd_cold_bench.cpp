// One PPD load in a fresh process, as vpoptions, vpadmin and the front end
// do it: the time of the first load and the growth of the peak resident
// memory (VmHWM) it causes, for the suite's parser or the peer's library.
// Usage: bench_ppd_cold_bench ours|peer FILE
// Prints: "<nanoseconds> <VmHWM growth in KiB> <minor page faults>".
#if VPRINT_BENCH_PEER_PPD
#include <cups/ppd.h>
#endif

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ppd/ppd.hpp"

namespace {

long PeakResidentKiB() {
  long kib = -1;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
  }
  return kib;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

#if VPRINT_BENCH_PEER_PPD
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool PeerLoad(const char* path) {
  return ppdOpenFile(path) != nullptr;
}
#pragma GCC diagnostic pop
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ours|peer FILE\n", argv[0]);
    return 2;
  }
  const bool peer = std::strcmp(argv[1], "peer") == 0;
  // The parser's warnings go to a null stream, so terminal output is not
  // what is measured.
  std::FILE* silenced = std::fopen("/dev/null", "w");
  std::FILE* report = stdout;
  if (silenced != nullptr) stderr = silenced;
  const long before = PeakResidentKiB();
  const long faultsBefore = MinorFaults();
  const long long start = NowNs();
  bool loaded = false;
  if (!peer) {
    loaded = vprint::LoadPpdFile(argv[2]) == vprint::kPpdLoaded;
  } else {
#if VPRINT_BENCH_PEER_PPD
    loaded = PeerLoad(argv[2]);
#endif
  }
  const long long elapsed = NowNs() - start;
  const long faults = MinorFaults() - faultsBefore;
  const long after = PeakResidentKiB();
  if (!loaded) return 1;
  std::fprintf(report, "%lld %ld %ld\n", elapsed, after - before, faults);
  return 0;
}
