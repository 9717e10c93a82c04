// vprm: removes queued jobs from a printer's spool directory.
//
// Boundary: the tool deletes files on behalf of the user who runs it. A job
// is removed only when the user is root or the job's control file names the
// user as its owner, and only when the job name given on the command line is
// a plain name that the spool directory listing holds, so that no argument
// can reach a file outside that directory. The daemon is not told; it copes
// with vanished job files.
#include "admin/vprm.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/paths.hpp"
#include "common/pool.hpp"
#include "spool/printers.hpp"
#include "spool/spool.hpp"
#include "common/token.hpp"
#include "common/vprintbase.hpp"

namespace vprint {

namespace {

// Working state of one run.
struct RemovalRun {
  std::string user;       // who runs the tool (whoami)
  bool isRoot = false;    // user is exactly "root"
  std::string onlyOwner;  // with "- user": the owner whose jobs are taken
  PoolStr spoolDir;       // the printer's spool directory
  PoolStr listing;        // its directory listing, taken once at the start
};

[[noreturn]] void ShowUsage() {
  for (const char* row : {kMsgVprmUsage, kMsgVprmExampleAll, kMsgVprmExampleUser, kMsgVprmExampleJobs,
                          kMsgVprmWho, kMsgVprmJobNames})
    std::fputs(row, stderr);
  std::exit(0);
}

bool ListingHas(const char* listing, const std::string& name) {
  return listing && FindToken(name.c_str(), listing) > 0;
}

// The owner word of a job's control file; false when it cannot be read.
bool ReadJobOwner(const RemovalRun& run, const std::string& job, std::string& owner) {
  ControlRecord record;
  bool readable = ReadControlWords(std::string(run.spoolDir.get()) + "/C" + job, record);
  owner = record.owner;
  return readable;
}

void RemoveIfAllowed(const RemovalRun& run, const std::string& job, const std::string& owner) {
  if (MayRemoveJob(run.isRoot, run.user, owner, run.onlyOwner))
    DeletePrintJob(run.spoolDir.get(), job.c_str(), run.listing.get());
}

// "-": every job of the queue; an unreadable control file has no owner.
void RemoveAllJobs(const RemovalRun& run) {
  for (const std::string& job : QueuedJobNames(run.listing.get())) {
    std::string owner;
    ReadJobOwner(run, job, owner);
    RemoveIfAllowed(run, job, owner);
  }
}

// Named jobs: names that are not plain, not queued or not readable are skipped.
void RemoveNamedJobs(const RemovalRun& run, int count, char** names) {
  for (int i = 0; i < count; ++i) {
    std::string job = names[i];
    if (!IsPlainJobName(job) || !ListingHas(run.listing.get(), "C" + job)) continue;
    std::string owner;
    if (ReadJobOwner(run, job, owner)) RemoveIfAllowed(run, job, owner);
  }
}

void FindUser(RemovalRun& run) {
  PoolStr user(GetUserName());
  if (!user) {
    std::fputs(kMsgNoUsername, stderr);
    std::exit(0);
  }
  run.user = user.get();
  run.isRoot = run.user == "root";
}

void FindQueue(const char* queue) {
  if (FindPrinter(queue)) return;
  std::fprintf(stderr, kMsgUnknownPrinter, queue);
  std::exit(0);
}

}  // namespace

bool MayRemoveJob(bool isRoot, const std::string& user, const std::string& owner,
                  const std::string& onlyOwner) {
  if (!onlyOwner.empty() && owner != onlyOwner) return false;
  return isRoot || owner == user;
}

void DeletePrintJob(const char* directory, const char* job, const char* listing) {
  int removed = 0;
  if (SysCmd(kCmdRm, kCmdQuiet, "%s/C%s", directory, job) == 0) ++removed;
  if (ListingHas(listing, std::string("D") + job) && SysCmd(kCmdRm, kCmdQuiet, "%s/D%s", directory, job) == 0)
    ++removed;
  if (removed > 0) std::printf(kMsgRemoved, job);
  std::fflush(stdout);
}

int VprmMain(int argc, char** argv) {
  SetMyName("vpq");
  InitSysCmdList();
  PoolStr toolPath(GetToolPath(argv[0]));
  SetToolPath(toolPath.get());
  if (argc < 3) ShowUsage();
  RemovalRun run;
  FindUser(run);
  FindQueue(argv[1]);
  run.spoolDir = GetSpoolPath(Printer().pPrinterPath.get());
  std::fflush(stdout);
  run.listing.reset(GetDirFileList(run.spoolDir.get()));
  if (argv[2][0] == '-') {
    if (!run.listing) return 0;
    if (argc > 3) run.onlyOwner = argv[3];
    RemoveAllJobs(run);
  } else {
    RemoveNamedJobs(run, argc - 2, argv + 2);
  }
  return 0;
}

}  // namespace vprint
