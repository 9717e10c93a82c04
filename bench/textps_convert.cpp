// Converts one text file to PostScript the way the front end does, for
// timing whole commands against the peers (bench/textps_bench.sh):
//
//   bench_textps_convert [--margins POINTS] INPUT OUTPUT
//
// The layout is the converter's default (Letter, portrait, 18 pt margins);
// --margins sets all four margins, for example to 36 pt, the front end's
// default of half an inch from the Text File Options Menu. The program
// links nothing but what the front end links, so its start-up is the
// front end's, not a benchmark library's.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/jobwriter.hpp"
#include "driver/textps.hpp"

namespace {

int Usage() {
  std::fputs("usage: bench_textps_convert [--margins POINTS] INPUT OUTPUT\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int at = 1;
  const char* margins = nullptr;
  if (argc > at + 1 && std::strcmp(argv[at], "--margins") == 0) {
    margins = argv[at + 1];
    at += 2;
  }
  if (argc != at + 2) return Usage();
  vprint::InitJobParams(&vprint::JobWriter().job_params);
  vprint::SetupAscIIParams();
  if (margins != nullptr) {
    char* end = nullptr;
    const float points = std::strtof(margins, &end);
    if (end == margins || *end != '\0' || points < 0) return Usage();
    vprint::TextLayout& layout = vprint::JobWriter().TextJobParams;
    layout.LeftMargin = layout.RightMargin = layout.TopMargin = layout.BottomMargin = points;
  }
  const char* input = argv[at];
  const char* output = argv[at + 1];
  vprint::JobWriter().pPrintOut = std::fopen(output, "w");
  if (vprint::JobWriter().pPrintOut == nullptr) {
    std::perror(output);
    return 1;
  }
  const int fd = open(input, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(input);
    return 1;
  }
  vprint::ascii_print(fd, input, vprint::JobWriter().TextJobParams);
  close(fd);
  return std::fclose(vprint::JobWriter().pPrintOut) == 0 ? 0 : 1;
}
