// Whether the daemon may take a job from a control file.
//
// A control file is written by whichever local user queued the job, so
// nothing in it is believed on its own: the file must be a regular file with
// one link (never followed through a symbolic link, never waited on), its
// data file word must name the job's own data file in the same directory,
// and its destination and connection type must be those of an entry of the
// administrator's printer list that serves the directory. The data file must
// be a regular file with one link that belongs to the control file's writer
// (the owner of both files is the same user, root included). A daemon that does not run as root takes only
// jobs it can remove again once they are sent.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/uniquefd.hpp"
#include "spool/printers.hpp"
#include "spool/spool.hpp"

namespace vprint {

enum class JobVerdict {
  kReady,    // send it
  kInvalid,  // never sendable: the control file is reported and removed
  kSkipped,  // cannot be taken now (unreadable, not a regular file, no printer
             // list, not this daemon's to remove): reported, left in place
};

// What makes a job the same job while the daemon and its sender work on
// it: the device and inode of its control file as it was checked (a job
// removed and queued again under the same name is another job), and the
// descriptor of its data file opened by that check, from which the job is
// sent (never opened by name again); -1 when there is none.
struct JobIdentity {
  dev_t ctrlDevice = 0;
  ino_t ctrlInode = 0;
  int dataFd = -1;
};

// True while printerDir/ctrlName is still the control file the identity
// was taken from; false when it is gone or replaced, or when no identity
// was taken.
bool JobStillQueued(const std::string& printerDir, const std::string& ctrlName, const JobIdentity& job);
// The identity of the control file at ctrlPath as it is now (no data
// descriptor); false when it cannot be seen.
bool ReadJobIdentity(const std::string& ctrlPath, JobIdentity& job);

struct JobCheck {
  JobVerdict verdict = JobVerdict::kSkipped;
  ControlRecord control;  // the words read, also when not ready
  std::string reason;     // why it is not ready
  bool unlisted = false;  // invalid only because no entry of the list given allows it
  // When ready: the control file's device and inode, and the data file
  // opened (read-only, close-on-exec), which data holds.
  JobIdentity identity;
  UniqueFd data;
};

// Checks the control file ctrlName (a name of printerDir beginning with C)
// against the printer list entries; listRead is false when the list could
// not be read, which holds every job back. Each file is opened once: the
// control file is read through one descriptor, and a ready job's data file
// stays open in the result.
JobCheck CheckJob(const std::string& printerDir, const std::string& ctrlName,
                  const std::vector<PrinterEntry>& entries, bool listRead);

// True when the printer list has an entry that serves printerDir with this
// destination and connection type.
bool ListAllows(const std::vector<PrinterEntry>& entries, const std::string& printerDir,
                const std::string& printer, const std::string& connType);

}  // namespace vprint
