// The option store's warnings. A load gathers them and writes them in one go
// when it ends (or before it ends the process): files with hundreds of
// broken constraint lines would otherwise pay one formatted write per line.
// The text of each is what the runtime's ErrorMsg writes for a warning:
// "WARNING: ", the message cut to the runtime's line size, a line feed.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.hpp"
#include "common/vprintbase.hpp"
#include "ppd/ppd.hpp"
#include "ppd/ppdstore.hpp"

namespace vprint::ppdstore {

namespace {

constexpr std::string_view kWarningPrefix = "WARNING: ";
constexpr size_t kLongestMessage = kLineSize - 1;  // what the runtime's line buffer holds

std::string pendingWarnings;
std::vector<std::string> warningList;  // the latest load's warnings, without prefix
bool flQuietWarnings = false;          // keep the warnings, write none

// Expands the parser's own warning formats, which use "%s" for the file
// name and for the argument (in that order) and "%i" for the line number.
void AppendMessage(std::string& out, const char* format, int32_t lineNo, const char* arg) {
  const size_t start = out.size();
  const char* strings[] = {PpdFileName() != nullptr ? PpdFileName() : "", arg != nullptr ? arg : ""};
  size_t nextString = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's' && nextString < std::size(strings)) {
      out += strings[nextString++];
      ++p;
    } else if (p[0] == '%' && p[1] == 'i') {
      char digits[16];
      auto [end, error] = std::to_chars(digits, digits + sizeof digits, lineNo);
      out.append(digits, end);
      ++p;
    } else {
      out += *p;
    }
  }
  if (out.size() - start > kLongestMessage) out.resize(start + kLongestMessage);
}

}  // namespace

void Warn(const char* format, int32_t lineNo, const char* arg) {
  pendingWarnings += kWarningPrefix;
  const size_t start = pendingWarnings.size();
  AppendMessage(pendingWarnings, format, lineNo, arg);
  warningList.emplace_back(pendingWarnings, start);
  pendingWarnings += '\n';
}

void ForgetWarnings() {
  pendingWarnings.clear();
  warningList.clear();
}

void FlushWarnings() {
  if (pendingWarnings.empty()) return;
  if (flQuietWarnings) {
    pendingWarnings.clear();
    return;
  }
  std::fwrite(pendingWarnings.data(), 1, pendingWarnings.size(), stderr);
  std::fflush(stderr);
  pendingWarnings.clear();
}

void OutOfMemory() {
  FlushWarnings();
  ErrorMsg(kLevelFatal, 1, "%s", kMsgOutOfMem);
  std::abort();  // not reached: a fatal report ends the process
}

}  // namespace vprint::ppdstore

namespace vprint {

const std::vector<std::string>& PpdWarnings() {
  return ppdstore::warningList;
}

void SetPpdWarningsQuiet(bool quiet) {
  ppdstore::flQuietWarnings = quiet;
}

}  // namespace vprint
