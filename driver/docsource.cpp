#include "driver/docsource.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "common/files.hpp"
#include "common/uniquefd.hpp"
#include "driver/exitstatus.hpp"
#include "driver/pdfconvert.hpp"

namespace vprint {

namespace {

constexpr char kMsgNoTempDir[] = "ERROR: couldn't make a temporary directory in %s: %s\n";
constexpr char kMsgStdinUnreadable[] = "ERROR: couldn't read standard input: %s\n";
constexpr char kMsgCopyFailed[] = "ERROR: couldn't copy %s for conversion: %s\n";
constexpr char kMsgNoGhostscript[] =
    "ERROR: %s is a PDF document; printing PDF needs Ghostscript (gs), which was not found. "
    "Nothing was queued.\n";
constexpr char kMsgPdfFailed[] =
    "ERROR: Ghostscript could not convert the PDF document %s. Nothing was queued.\n";
constexpr size_t kCopyBlock = 1 << 16;

std::string TempDir;              // the run's private temporary directory, once made
std::deque<std::string> Created;  // files made in it, removed at exit
std::string StdinCopy;            // standard input saved whole, once read
int DocumentCnt = 0;              // names the converted copies

void RemoveTemporaryFiles() {
  for (const std::string& file : Created) unlink(file.c_str());
  if (!TempDir.empty()) rmdir(TempDir.c_str());
}

const std::string& PrivateDir() {
  if (!TempDir.empty()) return TempDir;
  const char* base = std::getenv("TMPDIR");
  if (base == nullptr || *base == '\0') base = "/tmp";
  std::string pattern = std::string(base) + "/vprint-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, kMsgNoTempDir, base, std::strerror(errno));
    ExitFailed();
  }
  TempDir = pattern;
  std::atexit(RemoveTemporaryFiles);
  return TempDir;
}

// A new file in the private directory; its path is remembered for removal.
const std::string& NewFile(const std::string& name) {
  Created.push_back(PrivateDir() + "/" + name);
  return Created.back();
}

// Copies everything readable from one descriptor to a new file; false with
// errno set when reading or writing fails.
bool CopyAll(int from, const std::string& path) {
  UniqueFd to(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!to.valid()) return false;
  static char block[kCopyBlock];
  for (;;) {
    ssize_t got = read(from, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteFully(to.get(), block, static_cast<size_t>(got))) return false;
  }
}

const std::string& SavedStandardInput() {
  if (!StdinCopy.empty()) return StdinCopy;
  const std::string& path = NewFile(kStandardInputJobName);
  if (!CopyAll(0, path)) {
    std::fprintf(stderr, kMsgStdinUnreadable, std::strerror(errno));
    ExitFailed();
  }
  StdinCopy = path;
  return StdinCopy;
}

bool StartsAsPdf(const char* path) {
  UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  unsigned char sample[sizeof kPdfMagic - 1];
  ssize_t got = read(fd.get(), sample, sizeof sample);
  return got > 0 && IsPdf(sample, static_cast<size_t>(got));
}

// The PDF's bytes under a fixed name in the private directory (standard
// input is there already).
std::string PrivatePdfCopy(const char* document, const char* source) {
  if (IsStandardInput(document)) return source;
  const std::string& copy = NewFile("document-" + std::to_string(DocumentCnt) + ".pdf");
  UniqueFd from(open(source, O_RDONLY | O_CLOEXEC));
  if (!from.valid() || !CopyAll(from.get(), copy)) {
    std::fprintf(stderr, kMsgCopyFailed, source, std::strerror(errno));
    ExitFailed();
  }
  return copy;
}

const char* ConvertedPdf(const char* document, const char* source) {
  ++DocumentCnt;
  const std::string pdf = PrivatePdfCopy(document, source);
  const std::string& ps = NewFile("document-" + std::to_string(DocumentCnt) + ".ps");
  switch (ConvertPdf(pdf, ps)) {
    case PdfResult::Converted:
      return ps.c_str();
    case PdfResult::NoGhostscript:
      std::fprintf(stderr, kMsgNoGhostscript, DocumentName(document));
      break;
    case PdfResult::Failed:
      std::fprintf(stderr, kMsgPdfFailed, DocumentName(document));
      break;
  }
  ExitFailed();
}

}  // namespace

bool IsStandardInput(const char* document) {
  return document != nullptr && std::strcmp(document, kStandardInputName) == 0;
}

bool StandardInputIsPipe() {
  struct stat info {};
  return fstat(0, &info) == 0 && S_ISFIFO(info.st_mode);
}

bool StandardInputHasData() {
  struct stat info {};
  return stat(SavedStandardInput().c_str(), &info) == 0 && info.st_size > 0;
}

const char* DocumentName(const char* document) {
  return IsStandardInput(document) ? kStandardInputJobName : document;
}

const char* DocumentSource(const char* document) {
  if (document == nullptr) return document;
  const char* source = IsStandardInput(document) ? SavedStandardInput().c_str() : document;
  return StartsAsPdf(source) ? ConvertedPdf(document, source) : source;
}

}  // namespace vprint
