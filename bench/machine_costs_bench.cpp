// The machine's cost of two operations the suite's figures depend on: the
// first touch of a fresh anonymous page, and one open, write and close of a
// small file (rewritten in place, as a status file is).
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e9 + now.tv_nsec;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Nanoseconds per first touch of a page in a fresh 64 MiB anonymous mapping.
double FirstTouchNs() {
  const size_t bytes = 64u << 20;
  const long page = sysconf(_SC_PAGESIZE);
  auto* area =
      static_cast<char*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (area == MAP_FAILED) return -1;
  const double start = NowNs();
  for (size_t offset = 0; offset < bytes; offset += static_cast<size_t>(page)) area[offset] = 1;
  const double elapsed = NowNs() - start;
  munmap(area, bytes);
  return elapsed / static_cast<double>(bytes / static_cast<size_t>(page));
}

// Nanoseconds per open, write of 60 bytes and close of one file.
double OpenWriteCloseNs(const std::string& path) {
  const int rounds = 2000;
  const char text[61] = "printing to 127.0.0.1\nwill be sending file D12.report.ps\n...";
  const double start = NowNs();
  for (int i = 0; i < rounds; ++i) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0 || write(fd, text, 60) != 60) return -1;
    close(fd);
  }
  const double elapsed = NowNs() - start;
  unlink(path.c_str());
  return elapsed / rounds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  std::vector<double> touch, file;
  for (int round = 0; round < 7; ++round) {
    touch.push_back(FirstTouchNs());
    file.push_back(OpenWriteCloseNs(dir + "/machine_costs.tmp"));
  }
  std::printf("first page touch: %.0f ns (median of 7 rounds of 16,384 pages)\n", Median(touch));
  std::printf("open+write+close: %.0f ns (median of 7 rounds of 2,000, in %s)\n", Median(file), dir.c_str());
  return 0;
}
