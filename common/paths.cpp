// Path names and small system queries.
//
// StripFn and StripPath return their result in fixed buffers of 256 and 128
// bytes. The result is worked out on the whole path first and only then
// copied, cut to the buffer's size when it does not fit, so a long path never
// writes past a buffer and a long file name never spoils the directory part.
#include "common/paths.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/pool.hpp"

namespace vprint {

namespace {

char StripFnBuf[kStripFnSize];      // StripFn's result, until its next call
char StripPathBuf[kStripPathSize];  // StripPath's result, until its next call

// The directory part: everything before the last "/", "/" when that is the
// first character, "." when there is no "/" (or no path).
std::string_view DirectoryPart(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The last non-empty piece between slashes; the path itself when it has none.
std::string_view LastComponent(std::string_view path) {
  const size_t end = path.find_last_not_of('/');
  if (end == std::string_view::npos) return path;
  const size_t slash = path.rfind('/', end);
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  return path.substr(start, end + 1 - start);
}

template <size_t N>
const char* CopyCut(char (&buffer)[N], std::string_view text) {
  const size_t length = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return buffer;
}

}  // namespace

const char* StripFn(const char* path) {
  if (path == nullptr || *path == '\0') return CopyCut(StripFnBuf, ".");
  return CopyCut(StripFnBuf, DirectoryPart(path));
}

const char* StripPath(const char* path) {
  if (path == nullptr) return CopyCut(StripPathBuf, "");
  return CopyCut(StripPathBuf, LastComponent(path));
}

char* GetToolPath(const char* argv0) {
  const std::string_view invoked = argv0 ? argv0 : "";
  // Worked out without StripFn's buffer, so a deep directory is kept whole.
  const std::string directory(invoked.empty() ? std::string_view(".") : DirectoryPart(invoked));
  if (invoked.starts_with('/')) return SaveStr("%s", directory.c_str());
  char cwd[kCwdSize];
  // A working directory that does not fit is refused rather than cut: a cut
  // path would name some other directory.
  if (getcwd(cwd, sizeof cwd) == nullptr) return nullptr;
  if (directory == ".") return SaveStr("%s", cwd);
  const std::string full = std::string(cwd) + "/" + std::string(invoked);
  return SaveStr("%s", std::string(DirectoryPart(full)).c_str());
}

char* GetHostname() {
  char name[256];
  if (gethostname(name, sizeof name) != 0) return nullptr;
  name[sizeof name - 1] = '\0';
  name[std::strcspn(name, "\r\n")] = '\0';
  return SaveStr("%s", name);
}

std::string InUserDirectory(const char* name) {
  if (name == nullptr) return "";
  const char* sourceDir = std::getenv("VPrintFileSourceDir");
  if (name[0] == '/' || sourceDir == nullptr || sourceDir[0] == '\0') return name;
  return std::string(sourceDir) + "/" + name;
}

char* GetEnv(const char* name) {
  const char* value = name ? std::getenv(name) : nullptr;
  return value ? SaveStr("%s", value) : nullptr;
}

}  // namespace vprint
