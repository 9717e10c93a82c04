// Spool names, job naming, control files and the status file: the files
// that the front end, the daemon and the queue tools hand to each other.
// The layout and what each reader trusts are described in spool/README.md.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/uniquefd.hpp"

namespace vprint {

inline constexpr char kSpoolRootPath[] = "/var/spool/Vantra";  // before the VPRINT_SYSROOT prefix
inline constexpr char kProductDir[] = "vpxx";                  // where the front end queues
inline constexpr char kStatusFileName[] = ".status";
inline constexpr long kJobCounterModulus = 10000;

// The spool root with the sandbox prefix: SysPath("/var/spool/Vantra").
std::string SpoolRoot();
// "<spool root>/vpxx/<printerPath>": the front end's spool directory of a printer.
std::string PrinterSpoolDir(const std::string& printerPath);
// "<spoolDir>/.status".
std::string StatusFilePath(const std::string& spoolDir);

// A word that is safe in a control file: blanks, tabs, carriage returns and
// line feeds become "_"; an empty or null word becomes "-".
std::string ControlWord(const char* word);

// Modes of job files, set on the open descriptors. The data file (the
// user's document) is for its writer and the daemon only; the control file
// is readable by everybody, since vpq and vprm read its owner word.
inline constexpr mode_t kDataFileMode = 0600;
inline constexpr mode_t kControlFileMode = 0644;

// A claimed job in a spool directory.
struct JobNames {
  long counter = 0;         // the n of D<n>.<base>
  std::string jobName;      // "<n>.<base>"
  std::string dataFile;     // "<spoolDir>/D<n>.<base>" (pDFile)
  std::string controlFile;  // "<spoolDir>/C<n>.<base>" (pCFile)
  UniqueFd dataFd;          // the data file, open for writing from its exclusive creation
};

// Names a new job for the first document firstDocument in spoolDir and claims
// it: the data file is created exclusively with mode kDataFileMode, starting
// at the counter now % 10,000 and taking the next value (modulo 10,000) while
// the data or the control file of a value exists. The descriptor of that
// creation is handed over in names.dataFd, so the job is written into the
// very file that was created and never reopened by name. The base name is
// the last path component of firstDocument passed through ControlWord's
// replacement (an empty base stays empty). When all 10,000 names of the base
// are taken (old or planted files), the base gets a random tag
// ("<base>.<8 hex digits>"). False (errno set) when the directory refuses
// the file or no name could be found (EEXIST).
bool NameJob(const std::string& spoolDir, const char* firstDocument, long now, JobNames& names);
// The same with now = the current time.
bool NameJob(const std::string& spoolDir, const char* firstDocument, JobNames& names);

// A data file without a control file is either left over or still being
// written; the daemon's start-up clean-up removes only the former. The writer
// holds an exclusive lock on the open data file until it closes it.
// LockJobDataFile takes that lock (waiting while a daemon looks at the file)
// and is false when the lock fails or the file was removed meanwhile.
bool LockJobDataFile(int fd);
// Runs action (for example the removal of a left-over data file) while
// holding the writer's lock on path, unless a writer holds it; true when
// action ran. A writer that opens the file meanwhile waits, then finds it
// removed.
template <class Action>
bool WithJobDataFileLocked(const std::string& path, Action action);

// Opens an existing job data file of this process's user for appending (a
// request that goes on over several runs): no link followed, no wait, and
// only a regular file with one link that belongs to the user. Invalid
// (errno set) otherwise.
UniqueFd OpenJobDataForAppend(const std::string& path);

// Queues a job whose data file is complete: writes the control file
// "printer conntype datafile owner [title]" (single blanks, no line feed;
// datafile is the data file's last path component; owner through
// ControlWord, so never empty; the title, when given and not empty, through
// EncodeControlTitle) with mode kControlFileMode, set on its descriptor. The control file
// appears under its name only once complete (written beside it under a dot
// name, then renamed), so a reader never sees half of it. False when the
// control file cannot be written (nothing is left behind).
bool WriteControlFile(const std::string& controlFile, const char* printerName, const char* connType,
                      const std::string& dataFile, const char* owner, const char* title = nullptr);

// The job's title as one control file word: "%" and every byte up to the
// blank, and delete, become "%HH", so the word has no separator. Readers of
// the first four words never see it.
std::string EncodeControlTitle(std::string_view title);
// The title back from its word; malformed escapes stay as they are.
std::string DecodeControlTitle(std::string_view word);

// The words of a control file, split at blanks, tabs, carriage returns and
// line feeds (the first 4,095 bytes are read).
struct ControlRecord {
  std::string printer, connection, dataFile, owner;  // words 1 to 4, "" when missing
  std::string title;                                 // word 5 (EncodeControlTitle), "" when missing
  int wordCnt = 0;                                   // number of words in the file
};

// Splits control file text into record (which is cleared first).
void ParseControlText(std::string_view text, ControlRecord& record);

// Reads the words of a control file; false only when it cannot be read.
// Missing words are left empty (an owner-less file has owner ""). The file
// is opened as a spool file (spoolfile.hpp): a symbolic link, FIFO, device,
// directory or hard-linked file counts as unreadable.
bool ReadControlWords(const std::string& path, ControlRecord& record);

// false when the file cannot be read, has fewer than three words, or word 3
// is not a plain file name beginning with "D" (no "/", not "." or "..").
// The record holds whatever words were read, also when false is returned.
bool ReadControlFile(const std::string& path, ControlRecord& record);

// True for a job name that names a file of the spool directory itself:
// not empty, no "/", no blank, tab, carriage return or line feed, and not
// "." or "..". Tools check names given by users with this before they build
// "<dir>/C<job>" or "<dir>/D<job>" from them.
bool IsPlainJobName(const std::string& jobName);

// The job names of a directory listing (" . .. a b ", GetDirFileList): every
// entry "C<job>" with a plain job name, in listing order.
std::vector<std::string> QueuedJobNames(const char* listing);

// Holds the writer's lock on a data file for the life of the holder.
class JobDataFileProbe {
 public:
  explicit JobDataFileProbe(const std::string& path);
  bool inUse() const { return inUse_; }

 private:
  UniqueFd fd_;
  bool inUse_ = false;
};

template <class Action>
bool WithJobDataFileLocked(const std::string& path, Action action) {
  JobDataFileProbe probe(path);
  if (probe.inUse()) return false;
  action();
  return true;
}

}  // namespace vprint
