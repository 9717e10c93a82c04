// Fuzzes the text-to-PostScript converter: the first eight bytes choose a
// page layout (sizes, margins, orientation, leading, tab size, including
// degenerate ones), the rest is the text. Besides the sanitizers' checks,
// every line written must hold at most 2,000 characters and be a balanced
// PostScript string.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "driver/jobwriter.hpp"
#include "driver/textps.hpp"

namespace {

vprint::TextLayout LayoutFrom(const uint8_t* b) {
  vprint::TextLayout layout{};
  layout.Width = 20.0 + b[0] * 60.0;
  layout.Height = 20.0 + b[1] * 60.0;
  layout.LeftMargin = static_cast<float>(b[2] % 64);
  layout.RightMargin = static_cast<float>(b[3] % 64);
  layout.TopMargin = static_cast<float>(b[4] % 64);
  layout.BottomMargin = static_cast<float>(b[4] / 4);
  layout.Orientation = b[5] & 1;
  layout.Rotation = (b[5] & 2) != 0 ? 90 : -90;
  layout.pFont = "Courier";
  layout.FontSize = 10;
  layout.Leading = (b[5] >> 2) % 24;        // 0 too: the page never fills
  layout.TabSize = b[6] % 40 - (b[7] & 1);  // 0 and -1 too
  return layout;
}

// Each "(...) l" line: at most 2,000 characters inside (an escape, "\ooo"
// or a backslash and one character, is one), every "(" and ")" escaped.
void CheckLines(std::string_view out) {
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\n', start);
    if (end == std::string_view::npos) end = out.size();
    std::string_view line = out.substr(start, end - start);
    if (line.size() >= 4 && line.front() == '(' && line.ends_with(") l")) {
      std::string_view inside = line.substr(1, line.size() - 4);
      size_t characters = 0;
      for (size_t i = 0; i < inside.size(); ++i, ++characters) {
        if (inside[i] == '\\') {
          const bool octal = i + 1 < inside.size() && inside[i + 1] >= '0' && inside[i + 1] <= '7';
          i += octal ? 3 : 1;
        } else if (inside[i] == '(' || inside[i] == ')' || inside[i] == '\n') {
          std::abort();
        }
      }
      if (characters > 2000) std::abort();
    }
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  char path[] = "/tmp/textps-fuzz-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 0;
  if (write(fd, data + 8, size - 8) != static_cast<ssize_t>(size - 8)) std::abort();
  close(fd);
  char* out = nullptr;
  size_t outSize = 0;
  vprint::JobWriter().pPrintOut = open_memstream(&out, &outSize);
  fd = open(path, O_RDONLY | O_CLOEXEC);
  vprint::ascii_print(fd, "fuzz", LayoutFrom(data));
  close(fd);
  std::fclose(vprint::JobWriter().pPrintOut);
  unlink(path);
  CheckLines(std::string_view(out, outSize));
  std::free(out);
  return 0;
}
