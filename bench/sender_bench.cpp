// Throughput of one job through the sender (sendfile: status query, 2,000-byte
// chunks with a status rewrite after each, the reply window) to the printer
// emulator on loopback, against a plain copy of the same file over a
// loopback TCP socket to the same emulator. Both end when the emulator has
// logged the connection's close, so both include the receiver's work.
//
// VPRINT_BENCH_JOB_MB sets the job size (default 200). The emulator is
// taken from the build's bin directory beside this program's bench one.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/seams.hpp"
#include "daemon/sender.hpp"
#include "daemon/status.hpp"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The emulator, the job file and the sandbox, shared by all benchmarks.
class Bench {
 public:
  Bench() {
    char dir[] = "/tmp/vprint-sender-bench-XXXXXX";
    root_ = mkdtemp(dir);
    const char* mb = std::getenv("VPRINT_BENCH_JOB_MB");
    size_ = (mb ? std::atol(mb) : 200) * 1000L * 1000L;
    WriteJob();
    StartEmulator();
    setenv("VPRINT_TIME_SCALE", "0.001", 1);  // a 10 ms reply window
    vprint::ReloadSeams();
    status_ = root_ + "/.status";
    vprint::SetStatusFile(status_.c_str());
  }
  ~Bench() {
    kill(emulator_, SIGTERM);
    waitpid(emulator_, nullptr, 0);
    fs::remove_all(root_);
  }
  const std::string& job() const { return job_; }
  long size() const { return size_; }
  int dataPort() const { return dataPort_; }

  // Waits until the emulator has closed its next connection, then drops
  // the stored copy.
  void AwaitClose() {
    std::string line = "close " + std::to_string(++connections_) + " ";
    while (ReadAll(emulatorDir_ + "/events.log").find(line) == std::string::npos)
      std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  void DropCopy() { fs::remove(emulatorDir_ + "/job-" + std::to_string(connections_)); }

 private:
  void WriteJob() {
    job_ = root_ + "/D1.bench";
    std::ofstream out(job_, std::ios::binary);
    std::vector<char> block(1 << 20);
    unsigned value = 1;
    for (char& c : block) c = static_cast<char>((value = value * 1103515245u + 12345u) >> 16);
    for (long left = size_; left > 0; left -= static_cast<long>(block.size()))
      out.write(block.data(), std::min<long>(left, static_cast<long>(block.size())));
  }
  void StartEmulator() {
    char self[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string program =
        fs::path(std::string(self, n > 0 ? n : 0)).parent_path().parent_path() / "bin/printer_emulator";
    emulatorDir_ = root_ + "/printer";
    emulator_ = fork();
    if (emulator_ == 0) {
      execl(program.c_str(), program.c_str(), "--dir", emulatorDir_.c_str(), "--status-port", "0",
            "--data-port", "0", "--lifetime", "3600", static_cast<char*>(nullptr));
      _exit(127);
    }
    while (!fs::exists(emulatorDir_ + "/ready")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::istringstream ports(ReadAll(emulatorDir_ + "/ports"));
    std::string word;
    int statusPort = 0;
    ports >> word >> statusPort >> word >> dataPort_;
    setenv("VPRINT_STATUS_PORT", std::to_string(statusPort).c_str(), 1);
    setenv("VPRINT_DATA_PORT", std::to_string(dataPort_).c_str(), 1);
  }

  std::string root_, job_, status_, emulatorDir_;
  long size_ = 0;
  pid_t emulator_ = -1;
  int dataPort_ = 0;
  int connections_ = 0;
};

Bench& Shared() {
  static Bench bench;
  return bench;
}

void BM_SenderToEmulator(benchmark::State& state) {
  Bench& bench = Shared();
  for (auto _ : state) {
    vprint::sendfile("127.0.0.1", bench.job().c_str());
    bench.AwaitClose();
    state.PauseTiming();
    bench.DropCopy();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * bench.size());
}

// The plain copy: read the file and write it to a connected socket.
void BM_RawCopyToEmulator(benchmark::State& state) {
  Bench& bench = Shared();
  std::vector<char> buffer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(bench.dataPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      state.SkipWithError("connect");
    int fd = open(bench.job().c_str(), O_RDONLY);
    ssize_t got;
    while ((got = read(fd, buffer.data(), buffer.size())) > 0)
      for (ssize_t sent = 0; sent < got;)
        sent += write(sock, buffer.data() + sent, static_cast<size_t>(got - sent));
    close(fd);
    close(sock);
    bench.AwaitClose();
    state.PauseTiming();
    bench.DropCopy();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * bench.size());
}

BENCHMARK(BM_SenderToEmulator)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawCopyToEmulator)
    ->Arg(65536)
    ->Arg(2000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
