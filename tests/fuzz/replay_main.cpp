// Replays fuzz inputs without the fuzzer: each file named on the command
// line, or each file in a directory named there, goes to the target's
// LLVMFuzzerTestOneInput once, in name order. A harness that crashes or
// trips a sanitizer on a seed fails the run; so does a seed corpus that
// holds no file, so a lost corpus cannot pass unnoticed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> InputsOf(const fs::path& named) {
  if (!fs::is_directory(named)) return {named};
  std::vector<fs::path> inputs;
  for (const fs::directory_entry& entry : fs::directory_iterator(named))
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

bool Replay(const fs::path& input) {
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", input.c_str());
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::printf("replayed %s (%zu bytes)\n", input.c_str(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int replayed = 0;
  for (int i = 1; i < argc; ++i) {
    for (const fs::path& input : InputsOf(argv[i])) {
      if (!Replay(input)) return 1;
      ++replayed;
    }
  }
  if (replayed == 0) std::fprintf(stderr, "no inputs to replay\n");
  return replayed > 0 ? 0 : 1;
}
