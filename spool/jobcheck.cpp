/*
 * Decides whether the job of a control file may be sent. CheckJob runs its tests in a fixed order
 * and stops at the first failure, returning through Verdict, so the words parsed so far stay in
 * the result for reporting. A ready result carries the control file's device and inode and the
 * open data file. JobStillQueued and ReadJobIdentity later compare the file under a control file
 * name with such an identity by lstat.
 */
#include "spool/jobcheck.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "spool/spoolfile.hpp"

namespace vprint {

namespace {

constexpr size_t kControlReadMax = 4095;  // a control file is one short line

// Takes the check by value, so each early return moves it in and gets it back with verdict and
// reason set.
JobCheck Verdict(JobCheck check, JobVerdict verdict, std::string reason) {
  check.verdict = verdict;
  check.reason = std::move(reason);
  return check;
}

// A daemon without root rights can remove a file of a directory with the
// sticky bit only when it owns the file or the directory.
bool MayRemove(const std::string& printerDir, const struct stat& file) {
  uid_t self = geteuid();
  if (self == 0 || file.st_uid == self) return true;
  struct stat dir;
  if (stat(printerDir.c_str(), &dir) != 0) return false;
  // Without the sticky bit the file's owner does not matter; with it, owning the directory is
  // enough.
  return !(dir.st_mode & S_ISVTX) || dir.st_uid == self;
}

}  // namespace

bool ListAllows(const std::vector<PrinterEntry>& entries, const std::string& printerDir,
                const std::string& printer, const std::string& connType) {
  for (const PrinterEntry& entry : entries)
    if (entry.printerName == printer && entry.connType == connType && EntryServesDir(entry, printerDir))
      return true;
  return false;
}

JobCheck CheckJob(const std::string& printerDir, const std::string& ctrlName,
                  const std::vector<PrinterEntry>& entries, bool listRead) {
  JobCheck check;
  // The leading C is dropped: "C12.doc" gives "12.doc", whose data file must be "D12.doc".
  // ctrlName must not be empty, since substr(1) throws on an empty string.
  const std::string jobName = ctrlName.substr(1);
  if (!IsPlainJobName(jobName)) return Verdict(std::move(check), JobVerdict::kInvalid, "not a job name");
  std::string text;
  SpoolFileFault fault = SpoolFileFault::kNone;
  struct stat ctrlInfo;
  if (!ReadSpoolFile(printerDir + "/" + ctrlName, kControlReadMax, text, &fault, &ctrlInfo))
    return Verdict(std::move(check), JobVerdict::kSkipped, SpoolFileFaultText(fault));
  ParseControlText(text, check.control);
  const ControlRecord& control = check.control;
  if (control.wordCnt < 3) return Verdict(std::move(check), JobVerdict::kInvalid, "fewer than three words");
  if (control.dataFile != "D" + jobName)
    return Verdict(std::move(check), JobVerdict::kInvalid, "names another data file");
  // This test comes after parsing, so a job held back here still reports its words.
  if (!listRead) return Verdict(std::move(check), JobVerdict::kSkipped, "printer list not readable");
  if (!ListAllows(entries, printerDir, control.printer, control.connection)) {
    check.unlisted = true;
    return Verdict(std::move(check), JobVerdict::kInvalid, "destination not in the printer list");
  }
  // One writer makes both files of a job: a control file never takes a data
  // file that someone else wrote (a document still being written, a file
  // hard-linked in).
  struct stat dataInfo;
  // The control file's owner is the only owner the data file may have.
  UniqueFd data = OpenSpoolFile(printerDir + "/" + control.dataFile, &fault, ctrlInfo.st_uid, &dataInfo);
  // Only an unreadable data file is left for a later try; every other fault makes the job invalid.
  if (fault == SpoolFileFault::kUnreadable)
    return Verdict(std::move(check), JobVerdict::kSkipped, "data file not readable");
  if (!data.valid())
    return Verdict(std::move(check), JobVerdict::kInvalid,
                   std::string("data file ") + SpoolFileFaultText(fault));
  if (!MayRemove(printerDir, ctrlInfo) || !MayRemove(printerDir, dataInfo))
    return Verdict(std::move(check), JobVerdict::kSkipped,
                   "another user's job, left for a daemon run by root");
  check.identity.ctrlDevice = ctrlInfo.st_dev;
  check.identity.ctrlInode = ctrlInfo.st_ino;
  // dataFd is the same descriptor that data owns, so it is valid only while the result's data
  // stays open.
  check.identity.dataFd = data.get();
  check.data = std::move(data);
  check.verdict = JobVerdict::kReady;
  return check;
}

bool JobStillQueued(const std::string& printerDir, const std::string& ctrlName, const JobIdentity& job) {
  struct stat info;
  std::string path = printerDir + "/" + ctrlName;
  // An inode of 0 marks an identity that was never taken. lstat makes a symbolic link put under
  // the name count as a different file.
  return job.ctrlInode != 0 && lstat(path.c_str(), &info) == 0 && info.st_dev == job.ctrlDevice &&
         info.st_ino == job.ctrlInode;
}

bool ReadJobIdentity(const std::string& ctrlPath, JobIdentity& job) {
  struct stat info;
  if (lstat(ctrlPath.c_str(), &info) != 0) return false;
  job.ctrlDevice = info.st_dev;
  job.ctrlInode = info.st_ino;
  return true;
}

}  // namespace vprint
