// The daemon's cycle work over a large spool tree: one pass over 1,000
// printer directories (listing each, reading its first control file) and
// the reaping, idle and with one job per printer whose sender is busy. The
// pause between passes is not part of it. Counters: the growth of the
// process's resident memory and of the pool's block count over all timed
// cycles (0 when memory stays flat).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/cmdrun.hpp"
#include "common/pool.hpp"
#include "common/seams.hpp"
#include "daemon/jobtable.hpp"
#include "daemon/scan.hpp"

namespace {

namespace fs = std::filesystem;

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

long PoolBlockCount() {
  long count = 0;
  for (vprint::MemBlock* block = vprint::PoolBlocks(); block; block = block->pNext) ++count;
  return count;
}

// A spool tree of printers directories, optionally with one job each whose
// device is a FIFO nobody reads, so every sender stays busy.
class SpoolTree {
 public:
  SpoolTree(int printers, bool withJobs) {
    char dir[] = "/tmp/vprint-scan-bench-XXXXXX";
    root_ = mkdtemp(dir);
    setenv("VPRINT_SYSROOT", root_.c_str(), 1);
    setenv("VPRINT_TIME_SCALE", "0.0001", 1);  // the pause after each fork
    vprint::ReloadSeams();
    vprint::InitSysCmdList();
    std::string device = root_ + "/lp0";
    mkfifo(device.c_str(), 0600);
    for (int i = 0; i < printers; ++i) {
      std::string printer = root_ + "/var/spool/Vantra/vpxx/p" + std::to_string(i);
      fs::create_directories(printer);
      if (!withJobs) continue;
      std::ofstream(printer + "/D1.job") << "%!PS\n";
      std::ofstream(printer + "/C1.job") << device << " DIRECT D1.job bench";
    }
    vprint::ScanSpoolTree(true);  // the first pass starts every sender
  }
  ~SpoolTree() {
    while (vprint::PrintLink* record = vprint::JobList.pHead) {
      kill(record->Pid, SIGKILL);
      waitpid(record->Pid, nullptr, 0);
      vprint::DropTask(record);
    }
    fs::remove_all(root_);
  }

 private:
  std::string root_;
};

void RunCycles(benchmark::State& state, bool withJobs) {
  SpoolTree tree(static_cast<int>(state.range(0)), withJobs);
  for (int warmUp = 0; warmUp < 3; ++warmUp) {
    vprint::ScanSpoolTree(false);
    vprint::ProcessCompletedOrDeadTasks();
  }
  long residentBefore = ResidentKb(), blocksBefore = PoolBlockCount();
  for (auto _ : state) {
    vprint::ScanSpoolTree(false);
    if (vprint::JobList.Count > 0) vprint::ProcessCompletedOrDeadTasks();
  }
  state.counters["tasks"] = vprint::JobList.Count;
  state.counters["rss_growth_kb"] = static_cast<double>(ResidentKb() - residentBefore);
  state.counters["pool_block_growth"] = static_cast<double>(PoolBlockCount() - blocksBefore);
}

void BM_ScanCycleIdle(benchmark::State& state) { RunCycles(state, false); }
void BM_ScanCycleOneJobEach(benchmark::State& state) { RunCycles(state, true); }

BENCHMARK(BM_ScanCycleIdle)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ScanCycleOneJobEach)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
