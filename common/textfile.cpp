// Opening files with a chosen reaction to failure, and the process's single
// sequential text reader. Lines land in LineBuf: at most 510 characters per
// physical line, and continuation lines (a backslash before the line feed)
// are appended while the 4,096-byte buffer has room, so it is never overrun.
#include "common/textfile.hpp"

#include <cerrno>
#include <cstring>

#include "common/errors.hpp"
#include "common/vprintbase.hpp"

namespace vprint {

char LineBuf[kLineBufSize];

namespace {

FILE* pIn = nullptr;                   // the process's single input stream
constexpr int kPhysicalLineMax = 510;  // characters read per physical line

FILE* OpenOrReopen(FILE* stream, const char* path, const char* mode) {
  if (path == nullptr) {
    if (stream != nullptr) std::fclose(stream);
    errno = ENOENT;
    return nullptr;
  }
  return stream ? std::freopen(path, mode, stream) : std::fopen(path, mode);
}

bool EndsWithContinuation(size_t length) {
  return length >= 2 && LineBuf[length - 2] == '\\' && LineBuf[length - 1] == '\n';
}

}  // namespace

FILE* OpenFile(FILE* stream, const char* path, const char* mode, int level) {
  FILE* opened = OpenOrReopen(stream, path, mode);
  if (opened != nullptr) return opened;
  const char* shown = path ? path : "";
  if (level == kLevelFatal) SysError(kMsgCantOpenFile, shown);
  if (level == kLevelWarning) std::fprintf(stderr, kMsgErrorCantOpenFileLine, shown);
  return nullptr;
}

int OpenInputFile(const char* path, int level) {
  pIn = OpenOrReopen(pIn, path, "rt");
  if (pIn != nullptr) return 1;
  LineBuf[0] = '\0';
  ErrorMsg(level, 0, kMsgCantOpenFile, path ? path : "");
  return 0;
}

int GetFileLine() {
  if (pIn == nullptr) return 0;
  if (std::fgets(LineBuf, kPhysicalLineMax + 1, pIn) == nullptr) {
    CloseInputFile();
    return 0;
  }
  size_t length = std::strlen(LineBuf);
  while (EndsWithContinuation(length) && length < kLineBufSize - 1) {
    // If the file ends here, the text read so far is the line.
    if (std::fgets(LineBuf + length, static_cast<int>(kLineBufSize - length), pIn) == nullptr) break;
    length += std::strlen(LineBuf + length);
  }
  return 1;
}

void CloseInputFile() {
  if (pIn != nullptr) std::fclose(pIn);
  pIn = nullptr;
}

}  // namespace vprint
