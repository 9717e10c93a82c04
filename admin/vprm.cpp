// vprm: removes queued jobs from a printer's spool directory.
//
// Boundary: the tool removes jobs on behalf of the user who runs it. Who
// that is comes from the process itself (its real user id and the password
// database), never from a command the user could replace. A job is removed
// only when the user is root or the job's control file names the user as its
// owner, and only when the job name given on the command line is a plain
// name that the spool directory listing holds, so that no argument can reach
// a file outside that directory. Control files are read as spool files (no
// link followed, never waited on), and job names are shown with their
// control characters made visible.
//
// Where a daemon serves, the removal is asked of it over its control socket:
// it applies the same rule to the user the kernel names, stops the job if it
// is being sent, notes the removal in the queue's history, and can remove
// jobs whose files the user may not unlink (those a print service queued).
// Without a daemon the tool unlinks the files with the user's own rights.
#include "admin/vprm.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/paths.hpp"
#include "common/pool.hpp"
#include "common/vprintbase.hpp"
#include "spool/controlclient.hpp"
#include "spool/jobrights.hpp"
#include "spool/printers.hpp"
#include "spool/spool.hpp"
#include "spool/spoolfile.hpp"
#include "spool/visibletext.hpp"

namespace vprint {

namespace {

constexpr char kMsgNoSuchJob[] = "Error: %s: no such job in queue %s\n";
constexpr char kMsgNotYourJob[] = "Error: %s: not your job; jobs may be removed by their owner or by root\n";
constexpr char kMsgCannotRemove[] = "Error: %s: cannot remove the job: %s\n";

// Working state of one run.
struct RemovalRun {
  std::string queue;                        // the queue named on the command line
  std::string user;                         // who runs the tool (real user id)
  bool isRoot = false;                      // user is exactly "root"
  std::string onlyOwner;                    // with "- user": the owner whose jobs are taken
  PoolStr spoolDir;                         // the printer's spool directory
  bool listed = false;                      // the directory could be listed
  std::vector<std::string> names;           // its entries, listed once at the start
  std::unordered_set<std::string> listing;  // the same, for lookups
  bool failed = false;                      // a job asked for was not removed
};

// The usage text; it names the printer first when the one given is unknown.
void ShowUsage(FILE* stream, const char* unknownPrinter) {
  if (unknownPrinter) std::fprintf(stream, kMsgUnknownPrinter, VisibleText(unknownPrinter).c_str());
  for (const char* row : {kMsgVprmUsage, kMsgVprmExampleAll, kMsgVprmExampleUser, kMsgVprmExampleJobs,
                          kMsgVprmWho, kMsgVprmJobNames})
    std::fputs(row, stream);
}

bool ListingHas(const RemovalRun& run, const std::string& name) {
  return run.listing.count(name) > 0;
}

void Complain(RemovalRun& run, const char* format, const std::string& job, const std::string& detail = "") {
  std::fprintf(stderr, format, VisibleText(job).c_str(), VisibleText(detail).c_str());
  run.failed = true;
}

// The owner word of a job's control file; false when it cannot be read.
bool ReadJobOwner(const RemovalRun& run, const std::string& job, std::string& owner) {
  ControlRecord record;
  bool readable = ReadControlWords(std::string(run.spoolDir.get()) + "/C" + job, record);
  owner = record.owner;
  return readable;
}

// Removes with the user's own rights (no daemon serves, or it could not).
void RemoveOwnFiles(RemovalRun& run, const std::string& job) {
  if (DeletePrintJob(run.spoolDir.get(), job.c_str(), ListingHas(run, "D" + job)) > 0) return;
  if (errno == ENOENT) return Complain(run, kMsgNoSuchJob, job, run.queue);
  Complain(run, kMsgCannotRemove, job, std::strerror(errno));
}

// A job the user may remove: through the daemon where one serves.
void RemoveTakenJob(RemovalRun& run, const std::string& job) {
  ControlAnswer answer = RemoveJobThroughDaemon(run.queue, job);
  if (answer.result == ControlResult::kOk) {
    std::printf(kMsgRemoved, VisibleText(job).c_str());
  } else if (answer.result == ControlResult::kNoDaemon || answer.reason == kControlCannotRemove) {
    RemoveOwnFiles(run, job);
  } else if (answer.reason == kControlNoSuchJob) {
    Complain(run, kMsgNoSuchJob, job, run.queue);
  } else if (answer.reason == kControlNotOwner) {
    Complain(run, kMsgNotYourJob, job);
  } else {
    Complain(run, kMsgCannotRemove, job, answer.reason);
  }
}

// "-": every job of the queue the user may remove; the others are left
// without a word. An unreadable control file has no owner.
void RemoveAllJobs(RemovalRun& run) {
  for (const std::string& name : run.names) {
    if (name[0] != 'C' || !IsPlainJobName(name.substr(1))) continue;
    const std::string job = name.substr(1);
    std::string owner;
    ReadJobOwner(run, job, owner);
    if (VprmTakesJob(run.isRoot, run.user, owner, run.onlyOwner)) RemoveTakenJob(run, job);
  }
}

// Named jobs: each one not queued, unreadable or not the user's is reported.
void RemoveNamedJobs(RemovalRun& run, int count, char** names) {
  for (int i = 0; i < count; ++i) {
    const std::string job = names[i];
    std::string owner;
    if (!IsPlainJobName(job) || !ListingHas(run, "C" + job) || !ReadJobOwner(run, job, owner))
      Complain(run, kMsgNoSuchJob, job, run.queue);
    else if (!VprmTakesJob(run.isRoot, run.user, owner, ""))
      Complain(run, kMsgNotYourJob, job);
    else
      RemoveTakenJob(run, job);
  }
}

bool FindUser(RemovalRun& run) {
  PoolStr user(GetProcessUserName());
  if (!user) {
    std::fputs(kMsgNoUsername, stderr);
    return false;
  }
  run.user = user.get();
  run.isRoot = run.user == "root";
  return true;
}

// The queue named first: taken, or its failure reported (an unknown printer
// named alone with the usage text).
bool FindQueue(int argc, char** argv) {
  QueueLookup found = FindQueueEntry(argv[1]);
  if (found == QueueLookup::kFound) return true;
  if (found == QueueLookup::kUnknown && argc < 3)
    ShowUsage(stderr, argv[1]);
  else
    std::fprintf(stderr, QueueLookupMessage(found), VisibleText(argv[1]).c_str());
  return false;
}

bool IsHelpRequest(const char* word) {
  return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0;
}

}  // namespace

bool VprmTakesJob(bool isRoot, const std::string& user, const std::string& owner,
                  const std::string& onlyOwner) {
  if (!onlyOwner.empty() && owner != onlyOwner) return false;
  return MayRemoveJob(isRoot, user, owner);
}

int DeletePrintJob(const char* directory, const char* job, bool dataListed) {
  int removed = 0;
  const std::string prefix = std::string(directory) + "/";
  if (RemoveSpoolFile(prefix + "C" + job)) ++removed;
  int ctrlError = errno;
  if (removed > 0 && dataListed && RemoveSpoolFile(prefix + "D" + job)) ++removed;
  if (removed > 0) std::printf(kMsgRemoved, VisibleText(job).c_str());
  errno = ctrlError;
  return removed;
}

int VprmMain(int argc, char** argv) {
  SetMyName("vprm");
  InitSysCmdList();
  PoolStr toolPath(GetToolPath(argv[0]));
  SetToolPath(toolPath.get());
  if (argc >= 2 && IsHelpRequest(argv[1])) {
    ShowUsage(stdout, nullptr);
    return kVprmOk;
  }
  RemovalRun run;
  if (argc >= 2 && !FindQueue(argc, argv)) return kVprmFailed;
  if (argc < 3) {
    ShowUsage(stderr, nullptr);
    return kVprmFailed;
  }
  if (!FindUser(run)) return kVprmFailed;
  run.queue = argv[1];
  run.spoolDir = SpoolPathOf(Printer().pPPDFile.get(), Printer().pPrinterPath.get());
  std::printf("%s\n", VisibleText(run.spoolDir.get()).c_str());
  run.names = ListSpoolDir(run.spoolDir.get(), &run.listed);
  run.listing.insert(run.names.begin(), run.names.end());
  if (argv[2][0] == '-') {
    if (argc > 3) run.onlyOwner = argv[3];
    RemoveAllJobs(run);
  } else {
    RemoveNamedJobs(run, argc - 2, argv + 2);
  }
  std::fflush(stdout);
  return run.failed ? kVprmFailed : kVprmOk;
}

}  // namespace vprint
