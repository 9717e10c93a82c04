// Error reports: the fatal report of a failed system call and the leveled
// report. Both write to the standard error stream only.
#include "common/errors.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/vprintbase.hpp"

namespace vprint {

char Line[kLineSize];

namespace {
const char* szMyName = "";  // set by each program at start
}  // namespace

const char* my_name() {
  return szMyName;
}

void SetMyName(const char* name) {
  szMyName = name ? name : "";
}

void SysError(const char* format, ...) {
  // The error number belongs to the failure being reported: keep it safe
  // from the output calls made before it is described.
  const int savedErrno = errno;
  std::fprintf(stderr, "\n%s: ", szMyName);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fprintf(stderr, " : %s\n", std::strerror(savedErrno));
  std::exit(1);
}

void ErrorMsg(int level, int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(Line, sizeof Line, format, args);
  va_end(args);
  if (level == kLevelWarning) {
    std::fprintf(stderr, "WARNING: %s\n", Line);
  } else if (level == kLevelFatal) {
    std::fprintf(stderr, kMsgErrorLine, Line);
    std::exit(status);
  }
}

}  // namespace vprint
