// Opening the request's documents. The names come from the user or the
// print spooler and are opened once, for reading, without waiting for a
// writer (a FIFO would otherwise hold the front end for ever) and without
// becoming the controlling terminal; what the descriptor turns out to be
// (fstat) decides whether it is printed. Temporary copies are made in a
// private directory under fixed names, so no outside name chooses a path.
#include "driver/docsource.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/vprintbase.hpp"
#include "driver/exitstatus.hpp"
#include "driver/pdfconvert.hpp"
#include "spool/request.hpp"

namespace vprint {

namespace {

constexpr char kMsgNoTempDir[] = "ERROR: couldn't make a temporary directory in %s: %s\n";
constexpr char kMsgStdinUnreadable[] = "ERROR: couldn't read standard input: %s\n";
constexpr char kMsgCopyFailed[] = "ERROR: couldn't copy %s for conversion: %s\n";
constexpr char kMsgCantOpenInputReason[] = "Error: couldn't open input file %s: %s\n";
constexpr char kMsgEmptyDocument[] = "ERROR: %s is empty; nothing was queued\n";
constexpr char kMsgNotAFile[] =
    "Error: couldn't open input file %s: it is %s; only regular files and standard input are printed\n";
constexpr char kMsgNoGhostscript[] =
    "ERROR: %s is a PDF document; printing PDF needs Ghostscript (gs), which was not found. "
    "Nothing was queued.\n";
constexpr char kMsgPdfFailed[] =
    "ERROR: Ghostscript could not convert the PDF document %s: %s. Nothing was queued.\n";
constexpr char kEscape = '\x1B';
constexpr size_t kCopyBlock = 1 << 16;
constexpr size_t kPendingFiles = 2;  // at most a PDF copy and its conversion exist by name at a time

// The private directory and the files that exist in it by name, in fixed
// buffers: a signal handler removes them without allocating.
char TempDirPath[PATH_MAX];
char PendingPath[kPendingFiles][PATH_MAX];
bool flCleanupRegistered = false;

UniqueFd StdinCopy;   // standard input saved whole, once read
int DocumentCnt = 0;  // names the converted copies
struct Identity {
  dev_t device;
  ino_t inode;
};
std::vector<Identity> Opened;  // the documents opened so far

void RemoveAtExit() {
  RemoveTemporaryFilesNow();
}

const char* PrivateDir() {
  if (TempDirPath[0] != '\0') return TempDirPath;
  const char* base = std::getenv("TMPDIR");
  if (base == nullptr || *base == '\0') base = "/tmp";
  std::string pattern = std::string(base) + "/vprint-XXXXXX";
  if (pattern.size() >= sizeof TempDirPath - 32 || mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, kMsgNoTempDir, base, std::strerror(errno != 0 ? errno : ENAMETOOLONG));
    ExitFailed();
  }
  std::memcpy(TempDirPath, pattern.c_str(), pattern.size() + 1);
  if (!flCleanupRegistered) std::atexit(RemoveAtExit);
  flCleanupRegistered = true;
  return TempDirPath;
}

// Reserves a slot for a file of the private directory that exists by name
// until ForgetPending removes it; returns its path.
const char* NewPending(size_t slot, const std::string& name) {
  std::snprintf(PendingPath[slot], sizeof PendingPath[slot], "%s/%s", PrivateDir(), name.c_str());
  return PendingPath[slot];
}

void ForgetPending(size_t slot) {
  if (PendingPath[slot][0] != '\0') unlink(PendingPath[slot]);
  PendingPath[slot][0] = '\0';
}

// Copies everything readable from one descriptor (from offset at, or from
// where it stands for at < 0) to another; false with errno set when reading
// or writing fails.
bool CopyAll(int from, int to, off_t at) {
  static char block[kCopyBlock];
  for (;;) {
    const ssize_t got = at < 0 ? read(from, block, sizeof block) : pread(from, block, sizeof block, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteFully(to, block, static_cast<size_t>(got))) return false;
    if (at >= 0) at += got;
  }
}

// A new file in the private directory, open for reading and writing, that
// exists by name only as long as the pending slot keeps it.
UniqueFd NewPrivateFile(size_t slot, const std::string& name) {
  return UniqueFd(open(NewPending(slot, name), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
}

// Standard input that is a regular file read from its start (lpd hands its
// filter the document that way) is the document itself: it can be read
// again at any offset, so it needs no copy and no temporary directory,
// which the spooler's user may have no right to create.
UniqueFd StandardInputAsFile() {
  struct stat info {};
  if (fstat(0, &info) != 0 || !S_ISREG(info.st_mode) || lseek(0, 0, SEEK_CUR) != 0) return UniqueFd();
  return UniqueFd(fcntl(0, F_DUPFD_CLOEXEC, 0));
}

const UniqueFd& SavedStandardInput() {
  if (StdinCopy.valid()) return StdinCopy;
  StdinCopy = StandardInputAsFile();
  if (StdinCopy.valid()) return StdinCopy;
  UniqueFd copy = NewPrivateFile(0, kStandardInputJobName);
  if (!copy.valid() || !CopyAll(0, copy.get(), -1)) {
    std::fprintf(stderr, kMsgStdinUnreadable, std::strerror(errno));
    ExitFailed();
  }
  ForgetPending(0);
  StdinCopy = std::move(copy);
  return StdinCopy;
}

std::string ReadSample(int fd) {
  std::string sample(kDocumentSampleSize, '\0');
  size_t got = 0;
  while (got < sample.size()) {
    const ssize_t n = pread(fd, sample.data() + got, sample.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  sample.resize(got);
  return sample;
}

const char* KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

[[noreturn]] void RefuseUnopened(const char* document, int error) {
  // A socket cannot be opened at all; say what it is rather than "no such
  // device". Only this failure looks the name up.
  struct stat info {};
  if (error == ENXIO && stat(document, &info) == 0 && !S_ISREG(info.st_mode)) {
    std::fprintf(stderr, kMsgNotAFile, document, KindOfFile(info.st_mode));
  } else {
    std::fprintf(stderr, kMsgCantOpenInputReason, document, std::strerror(error));
  }
  ExitFailed();
}

// The user's file, opened without waiting and checked for what it is.
UniqueFd OpenUserFile(const char* document, struct stat& info) {
  UniqueFd fd(open(document, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) RefuseUnopened(document, errno);
  if (fstat(fd.get(), &info) != 0) RefuseUnopened(document, errno);
  if (S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, kMsgCantOpenInputReason, document, std::strerror(EISDIR));
    ExitFailed();
  }
  if (!S_ISREG(info.st_mode)) {
    std::fprintf(stderr, kMsgNotAFile, document, KindOfFile(info.st_mode));
    ExitFailed();
  }
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// Whether the file holds text anywhere (read in blocks that overlap by the
// text's length, so no occurrence is cut).
bool FileHolds(int fd, const std::string& text) {
  static char block[kCopyBlock];
  off_t at = 0;
  for (;;) {
    const ssize_t got = pread(fd, block, sizeof block, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (memmem(block, static_cast<size_t>(got), text.data(), text.size()) != nullptr) return true;
    if (static_cast<size_t>(got) < sizeof block) return false;
    at += got - static_cast<off_t>(text.size()) + 1;
  }
}

// Why Ghostscript found no page in a PDF: a password, or damage.
std::string UnreadablePdfReason(int fd) {
  return FileHolds(fd, "/Encrypt") ? "it is encrypted and needs a password"
                                   : "Ghostscript cannot read it (it is damaged, cut short or not a PDF)";
}

[[noreturn]] void RefusePdf(const char* name, const std::string& reason) {
  std::fprintf(stderr, kMsgPdfFailed, name, reason.c_str());
  ExitFailed();
}

// Replaces a PDF document by its conversion to PostScript, after
// Ghostscript has read its pages; the conversion must hold as many.
void ConvertToPostScript(Document& document) {
  ++DocumentCnt;
  const std::string stem = "document-" + std::to_string(DocumentCnt);
  UniqueFd pdf = NewPrivateFile(0, stem + ".pdf");
  if (!pdf.valid() || !CopyAll(document.fd.get(), pdf.get(), 0)) {
    std::fprintf(stderr, kMsgCopyFailed, document.name, std::strerror(errno));
    ExitFailed();
  }
  const int pages = PdfPageCount(PendingPath[0]);
  if (pages == kNoGhostscript) {
    std::fprintf(stderr, kMsgNoGhostscript, document.name);
    ExitFailed();
  }
  if (pages < 1) RefusePdf(document.name, UnreadablePdfReason(pdf.get()));
  NewPending(1, stem + ".ps");
  const PdfResult result = ConvertPdf(PendingPath[0], PendingPath[1]);
  UniqueFd ps(open(PendingPath[1], O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  ForgetPending(0);
  ForgetPending(1);
  if (result != PdfResult::Converted || !ps.valid()) RefusePdf(document.name, "Ghostscript failed");
  const int converted = PostScriptPageCount(ps.get());
  if (converted != pages)
    RefusePdf(document.name, "it has " + std::to_string(pages) + " page(s), of which " +
                                 std::to_string(converted) + " came out");
  document.fd = std::move(ps);
  document.sample = ReadSample(document.fd.get());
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
  return fstat(SavedStandardInput().get(), &info) == 0 && info.st_size > 0;
}

const char* DocumentName(const char* document) {
  return IsStandardInput(document) ? kStandardInputJobName : document;
}

long PdfStart(const std::string& sample) {
  const size_t at = sample.find(kPdfMagic);
  if (at == std::string::npos) return -1;
  const std::string before = sample.substr(0, at);
  const size_t first = before.find_first_not_of('\x04');
  const bool postscript = first != std::string::npos && before.compare(first, 2, "%!") == 0;
  if (postscript || before.find(kEscape) != std::string::npos) return -1;
  return static_cast<long>(at);
}

Document OpenDocument(const char* document) {
  Document opened;
  opened.name = DocumentName(document);
  struct stat info {};
  if (IsStandardInput(document)) {
    opened.fd.Reset(fcntl(SavedStandardInput().get(), F_DUPFD_CLOEXEC, 0));
    if (!opened.fd.valid() || fstat(opened.fd.get(), &info) != 0) {
      std::fprintf(stderr, kMsgStdinUnreadable, std::strerror(errno));
      ExitFailed();
    }
  } else {
    opened.fd = OpenUserFile(document, info);
  }
  Opened.push_back({info.st_dev, info.st_ino});
  if (info.st_size == 0) {
    std::fprintf(stderr, kMsgEmptyDocument, opened.name);
    ExitFailed();
  }
  opened.sample = ReadSample(opened.fd.get());
  if (PdfStart(opened.sample) >= 0) ConvertToPostScript(opened);
  return opened;
}

bool IsDocumentOfRequest(dev_t device, ino_t inode) {
  for (const Identity& known : Opened) {
    if (known.device == device && known.inode == inode) return true;
  }
  for (const PoolStr& document : Request().pFiles) {
    struct stat info {};
    if (document && !IsStandardInput(document.get()) && stat(document.get(), &info) == 0 &&
        info.st_dev == device && info.st_ino == inode)
      return true;
  }
  return false;
}

void RemoveTemporaryFilesNow() {
  for (size_t slot = 0; slot < kPendingFiles; ++slot) {
    if (PendingPath[slot][0] != '\0') unlink(PendingPath[slot]);
  }
  if (TempDirPath[0] != '\0') rmdir(TempDirPath);
}

}  // namespace vprint
