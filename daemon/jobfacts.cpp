/*
 * Keeps one JobFacts per printer directory for its job in progress, filled from the control record
 * and file metadata when the job is taken, or later by FactsOf when the noted facts belong to
 * another job. NoteAttempt stamps the first sender start. RecordJobEnd turns the facts, or a given
 * control record, into one line passed to AppendHistory, then forgets them. Facts remembered for a
 * new job replace those of the directory's earlier job.
 */
#include "daemon/jobfacts.hpp"

#include <sys/stat.h>

#include <map>

#include "spool/history.hpp"

namespace vprint {

namespace {

std::map<std::string, JobFacts> gFacts;  // printer directory -> its job in progress

// When the control file was put in place, to the nanosecond (its change time).
void NoteQueued(const std::string& path, JobFacts& facts) {
  // When lstat fails the defaults stay: queued 0 and queuedNanos -1.
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return;
  facts.queued = info.st_ctim.tv_sec;
  facts.queuedNanos = info.st_ctim.tv_nsec;
}

unsigned long long SizeOf(const std::string& path) {
  struct stat info;
  // A missing data file counts as 0 bytes.
  return lstat(path.c_str(), &info) == 0 ? static_cast<unsigned long long>(info.st_size) : 0;
}

}  // namespace

std::string TitleOf(const ControlRecord& control) {
  return DecodeControlTitle(control.title);
}

void RememberJob(const std::string& printerDir, const std::string& ctrlFile, const ControlRecord& control) {
  JobFacts facts;
  facts.ctrlFile = ctrlFile;
  facts.owner = control.owner;
  facts.title = TitleOf(control);
  NoteQueued(printerDir + "/" + ctrlFile, facts);
  facts.bytes = SizeOf(printerDir + "/" + control.dataFile);
  gFacts[printerDir] = std::move(facts);
}

JobFacts& FactsOf(const std::string& printerDir, const std::string& ctrlFile) {
  auto found = gFacts.find(printerDir);
  // Read again when no facts are noted or they name another control file; the replacement starts
  // with firstAttempt 0.
  if (found == gFacts.end() || found->second.ctrlFile != ctrlFile) {
    ControlRecord control;
    ReadControlWords(printerDir + "/" + ctrlFile, control);
    RememberJob(printerDir, ctrlFile, control);
  }
  // The reference stays valid until the entry is erased, because std::map never moves its
  // elements.
  return gFacts[printerDir];
}

void NoteAttempt(const std::string& printerDir, const std::string& ctrlFile) {
  JobFacts& facts = FactsOf(printerDir, ctrlFile);
  // Only the first call sets the time; later attempts keep it.
  if (facts.firstAttempt == 0) facts.firstAttempt = std::time(nullptr);
}

void RecordJobEnd(const std::string& printerDir, const std::string& ctrlFile, const char* outcome, int attempts,
                  const std::string& reason, const std::string& replies, const ControlRecord* control) {
  JobFacts facts;
  auto known = gFacts.find(printerDir);
  // The noted facts are used only when they belong to this very control file.
  bool taken = known != gFacts.end() && known->second.ctrlFile == ctrlFile;
  if (taken) {
    facts = known->second;
  } else if (control) {
    facts.owner = control->owner;
    facts.title = TitleOf(*control);
    NoteQueued(printerDir + "/" + ctrlFile, facts);
    facts.bytes = SizeOf(printerDir + "/" + control->dataFile);
  }
  HistoryEntry entry;
  entry.queued = facts.queued;
  entry.queuedNanos = facts.queuedNanos;
  entry.firstAttempt = facts.firstAttempt;
  entry.finished = std::time(nullptr);
  entry.owner = facts.owner;
  // The leading "C" is dropped: "C123" is recorded as job "123".
  entry.job = ctrlFile.substr(1);
  entry.title = facts.title;
  entry.bytes = facts.bytes;
  entry.attempts = attempts;
  entry.outcome = outcome;
  entry.reason = reason;
  entry.replies = replies;
  AppendHistory(printerDir, entry);
  // The facts of another job in the same directory are kept.
  if (taken) gFacts.erase(known);
}

void ForgetJob(const std::string& printerDir) {
  gFacts.erase(printerDir);
}

}  // namespace vprint
