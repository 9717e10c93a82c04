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
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <fstream>
#include <string_view>

#include "common/cmdrun.hpp"
#include "common/seams.hpp"
#include "common/token.hpp"

namespace vprint {

namespace {

constexpr std::string_view kWordSeparators = " \t\r\n";
constexpr size_t kControlReadMax = 4095;  // a control file is one short line
// D, four digits and a dot before the base name; the whole stays a legal name.
constexpr size_t kBaseNameMax = NAME_MAX - 6;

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

// 1 when the job was claimed, 0 when it is taken, -1 on any other failure.
int ClaimJob(const JobNames& names) {
  if (PathExists(names.controlFile)) return 0;
  int fd = open(names.dataFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? 0 : -1;
  close(fd);
  // A control file left behind by an old job with this name: keep away from it.
  if (PathExists(names.controlFile)) {
    unlink(names.dataFile.c_str());
    return 0;
  }
  return 1;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes text into a fresh file at path (an old file or link there is
// replaced, never followed).
bool WriteNewFile(const std::string& path, const std::string& text) {
  unlink(path.c_str());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool written = WriteAll(fd, text);
  if (close(fd) != 0) written = false;
  if (!written) unlink(path.c_str());
  return written;
}

std::string HiddenSibling(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "." + path;
  return path.substr(0, slash + 1) + "." + path.substr(slash + 1);
}

void SplitControlWords(std::string_view text, ControlRecord& record) {
  std::string* slots[] = {&record.printer, &record.connection, &record.dataFile, &record.owner};
  for (std::string_view word : SplitWords(text, kWordSeparators)) {
    if (record.wordCnt < 4) *slots[record.wordCnt] = std::string(word);
    ++record.wordCnt;
  }
}

}  // namespace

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
  for (long step = 0; step < kJobCounterModulus; ++step) {
    JobNames candidate = MakeJobNames(spoolDir, (start + step) % kJobCounterModulus, base);
    int claimed = ClaimJob(candidate);
    if (claimed < 0) return false;
    if (claimed > 0) {
      names = std::move(candidate);
      return true;
    }
  }
  errno = EEXIST;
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
  fd_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;  // gone or unreadable: nobody writes it through this name
  inUse_ = flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

JobDataFileProbe::~JobDataFileProbe() {
  if (fd_ >= 0) close(fd_);
}

bool WriteControlFile(const std::string& controlFile, const char* printerName, const char* connType,
                      const std::string& dataFile, const char* owner) {
  std::string line = std::string(printerName ? printerName : "") + " " + (connType ? connType : "") + " " +
                     LastComponent(dataFile) + " " + ControlWord(owner);
  std::string hidden = HiddenSibling(controlFile);
  if (!WriteNewFile(hidden, line)) return false;
  if (rename(hidden.c_str(), controlFile.c_str()) != 0) {
    unlink(hidden.c_str());
    return false;
  }
  SysCmd(kCmdChmod, kCmdQuiet, "666 %s %s", controlFile.c_str(), dataFile.c_str());
  return true;
}

bool ReadControlWords(const std::string& path, ControlRecord& record) {
  record = ControlRecord{};
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string text(kControlReadMax, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (file.bad()) return false;
  text.resize(static_cast<size_t>(file.gcount()));
  SplitControlWords(text, record);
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
