// Spool names, job naming and the job control file.
//
// Front ends of any local user write into a printer's spool directory at the
// same time, and the daemon (as root) acts on what it finds there. So a job
// name is claimed by creating its data file exclusively, a control file
// becomes visible only when complete (written under a dot name that no reader
// takes for a job, then renamed), and the reader accepts a data file word
// only when it names a plain file of the same directory.
#include "spool/spool.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "common/files.hpp"
#include "common/seams.hpp"
#include "common/token.hpp"
#include "spool/spoolfile.hpp"

namespace vprint {

namespace {

constexpr std::string_view kWordSeparators = " \t\r\n";
constexpr size_t kControlReadMax = 4095;  // a control file is one short line
// The longest title kept, so the encoded word (three bytes for each escaped
// one) leaves the control file within what its readers take.
constexpr size_t kTitleMax = 512;
// D, four digits and a dot before the base name, room for a random tag
// (a dot and 8 hex digits), and for the name the control file is written
// under first (a leading dot and another tag); the whole stays a legal name.
constexpr size_t kBaseNameMax = NAME_MAX - 6 - 9 - 10;
// Tagged bases tried once every name of the plain base is taken.
constexpr int kTaggedBaseTries = 64;

bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::string LastComponent(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ReplaceSeparators(std::string word) {
  for (char& c : word)
    if (kWordSeparators.find(c) != std::string_view::npos) c = '_';
  return word;
}

JobNames MakeJobNames(const std::string& spoolDir, long counter, const std::string& base) {
  JobNames names;
  names.counter = counter;
  names.jobName = std::to_string(counter) + "." + base;
  names.dataFile = spoolDir + "/D" + names.jobName;
  names.controlFile = spoolDir + "/C" + names.jobName;
  return names;
}

// 1 when the job was claimed (names.dataFd open), 0 when it is taken, -1 on
// any other failure.
int ClaimJob(JobNames& names) {
  if (PathExists(names.controlFile)) return 0;
  UniqueFd fd(
      open(names.dataFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kDataFileMode));
  if (!fd.valid()) return errno == EEXIST ? 0 : -1;
  // A control file left behind by an old job with this name: keep away from it.
  if (PathExists(names.controlFile)) {
    unlink(names.dataFile.c_str());
    return 0;
  }
  if (fchmod(fd.get(), kDataFileMode) != 0) {  // the umask may have taken more
    unlink(names.dataFile.c_str());
    return -1;
  }
  names.dataFd = std::move(fd);
  return 1;
}

// ".<8 hex digits>" from the system's random source; empty when it has none.
std::string RandomTag() {
  unsigned int value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) return "";
  char tag[16];
  std::snprintf(tag, sizeof tag, ".%08x", value);
  return tag;
}

// Tries the counter values from start on (count of them) for one base.
// 1 claimed, 0 all taken, -1 failure.
int ClaimFirstFree(const std::string& spoolDir, const std::string& base, long start, long count,
                   JobNames& names) {
  for (long step = 0; step < count; ++step) {
    JobNames candidate = MakeJobNames(spoolDir, (start + step) % kJobCounterModulus, base);
    int claimed = ClaimJob(candidate);
    if (claimed < 0) return -1;
    if (claimed > 0) {
      names = std::move(candidate);
      return 1;
    }
  }
  return 0;
}

// Writes text into a fresh file at path with the given mode (an old file or
// link there is replaced, never followed).
bool WriteNewFile(const std::string& path, const std::string& text, mode_t mode) {
  unlink(path.c_str());
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.valid()) return false;
  bool written = fchmod(fd.get(), mode) == 0 && WriteFully(fd.get(), text.data(), text.size());
  if (!fd.Close()) written = false;
  if (!written) unlink(path.c_str());
  return written;
}

std::string HiddenSibling(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "." + path;
  return path.substr(0, slash + 1) + "." + path.substr(slash + 1);
}

}  // namespace

void ParseControlText(std::string_view text, ControlRecord& record) {
  record = ControlRecord{};
  std::string* slots[] = {&record.printer, &record.connection, &record.dataFile, &record.owner, &record.title};
  for (std::string_view word : SplitWords(text, kWordSeparators)) {
    if (record.wordCnt < 5) *slots[record.wordCnt] = std::string(word);
    ++record.wordCnt;
  }
}

std::string SpoolRoot() {
  return SysPath(kSpoolRootPath);
}

std::string PrinterSpoolDir(const std::string& printerPath) {
  return SpoolRoot() + "/" + kProductDir + "/" + printerPath;
}

std::string StatusFilePath(const std::string& spoolDir) {
  return spoolDir + "/" + kStatusFileName;
}

std::string ControlWord(const char* word) {
  if (!word || !*word) return "-";
  return ReplaceSeparators(word);
}

bool NameJob(const std::string& spoolDir, const char* firstDocument, long now, JobNames& names) {
  std::string base = ReplaceSeparators(LastComponent(firstDocument ? firstDocument : ""));
  if (base.size() > kBaseNameMax) base.resize(kBaseNameMax);
  long start = ((now % kJobCounterModulus) + kJobCounterModulus) % kJobCounterModulus;
  int claimed = ClaimFirstFree(spoolDir, base, start, kJobCounterModulus, names);
  for (int tries = 0; claimed == 0 && tries < kTaggedBaseTries; ++tries) {
    std::string tag = RandomTag();
    if (tag.empty()) break;
    claimed = ClaimFirstFree(spoolDir, base + tag, start, 1, names);
  }
  if (claimed > 0) return true;
  if (claimed == 0) errno = EEXIST;
  return false;
}

bool NameJob(const std::string& spoolDir, const char* firstDocument, JobNames& names) {
  return NameJob(spoolDir, firstDocument, static_cast<long>(std::time(nullptr)), names);
}

bool LockJobDataFile(int fd) {
  while (flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  struct stat info;
  return fstat(fd, &info) == 0 && info.st_nlink > 0;
}

JobDataFileProbe::JobDataFileProbe(const std::string& path) {
  fd_.Reset(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd_.valid()) return;  // gone or unreadable: nobody writes it through this name
  inUse_ = flock(fd_.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

UniqueFd OpenJobDataForAppend(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return fd;
  struct stat info;
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
      info.st_uid != geteuid()) {
    errno = EPERM;
    return UniqueFd();
  }
  int flags = fcntl(fd.get(), F_GETFL);
  if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool WriteControlFile(const std::string& controlFile, const char* printerName, const char* connType,
                      const std::string& dataFile, const char* owner, const char* title) {
  std::string line = std::string(printerName ? printerName : "") + " " + (connType ? connType : "") + " " +
                     LastComponent(dataFile) + " " + ControlWord(owner);
  if (title && *title) line += " " + EncodeControlTitle(title);
  // A random tail keeps another user from planting the dot name beforehand.
  std::string hidden = HiddenSibling(controlFile) + RandomTag();
  if (!WriteNewFile(hidden, line, kControlFileMode)) return false;
  if (rename(hidden.c_str(), controlFile.c_str()) != 0) {
    unlink(hidden.c_str());
    return false;
  }
  return true;
}

std::string EncodeControlTitle(std::string_view title) {
  std::string word;
  for (char c : title.substr(0, std::min<size_t>(title.size(), kTitleMax))) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", byte);
      word += hex;
    } else {
      word += c;
    }
  }
  return word;
}

std::string DecodeControlTitle(std::string_view word) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string title;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '%' && i + 2 < word.size() && hex(word[i + 1]) >= 0 && hex(word[i + 2]) >= 0) {
      title += static_cast<char>(hex(word[i + 1]) * 16 + hex(word[i + 2]));
      i += 2;
    } else {
      title += word[i];
    }
  }
  return title;
}

bool ReadControlWords(const std::string& path, ControlRecord& record) {
  record = ControlRecord{};
  std::string text;
  if (!ReadSpoolFile(path, kControlReadMax, text)) return false;
  ParseControlText(text, record);
  return true;
}

bool ReadControlFile(const std::string& path, ControlRecord& record) {
  if (!ReadControlWords(path, record) || record.wordCnt < 3) return false;
  const std::string& data = record.dataFile;
  return data[0] == 'D' && data.find('/') == std::string::npos;
}

bool IsPlainJobName(const std::string& jobName) {
  if (jobName.empty() || jobName == "." || jobName == "..") return false;
  return jobName.find('/') == std::string::npos &&
         jobName.find_first_of(kWordSeparators) == std::string::npos;
}

std::vector<std::string> QueuedJobNames(const char* listing) {
  std::vector<std::string> jobs;
  for (std::string_view entry : SplitWords(listing ? listing : "", " ")) {
    if (entry.starts_with('C') && IsPlainJobName(std::string(entry.substr(1))))
      jobs.emplace_back(entry.substr(1));
  }
  return jobs;
}

}  // namespace vprint
