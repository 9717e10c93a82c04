// vprm: removes queued jobs from a printer's spool directory.
//
// Boundary: the tool deletes files on behalf of the user who runs it. Who
// that is comes from the process itself (its real user id and the password
// database), never from a command the user could replace. A job is removed
// only when the user is root or the job's control file names the user as its
// owner, and only when the job name given on the command line is a plain
// name that the spool directory listing holds, so that no argument can reach
// a file outside that directory. Control files are read as spool files (no
// link followed, never waited on), files are removed with unlink itself, and
// job names are shown with their control characters made visible. The
// daemon is not told; it copes with vanished job files.
#include "admin/vprm.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/paths.hpp"
#include "common/pool.hpp"
#include "common/vprintbase.hpp"
#include "spool/printers.hpp"
#include "spool/spool.hpp"
#include "spool/spoolfile.hpp"
#include "spool/visibletext.hpp"

namespace vprint {

namespace {

// Working state of one run.
struct RemovalRun {
  std::string user;                         // who runs the tool (real user id)
  bool isRoot = false;                      // user is exactly "root"
  std::string onlyOwner;                    // with "- user": the owner whose jobs are taken
  PoolStr spoolDir;                         // the printer's spool directory
  bool listed = false;                      // the directory could be listed
  std::vector<std::string> names;           // its entries, listed once at the start
  std::unordered_set<std::string> listing;  // the same, for lookups
};

[[noreturn]] void ShowUsage() {
  for (const char* row : {kMsgVprmUsage, kMsgVprmExampleAll, kMsgVprmExampleUser, kMsgVprmExampleJobs,
                          kMsgVprmWho, kMsgVprmJobNames})
    std::fputs(row, stderr);
  std::exit(0);
}

bool ListingHas(const RemovalRun& run, const std::string& name) {
  return run.listing.count(name) > 0;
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
    DeletePrintJob(run.spoolDir.get(), job.c_str(), ListingHas(run, "D" + job));
}

// "-": every job of the queue; an unreadable control file has no owner.
void RemoveAllJobs(const RemovalRun& run) {
  for (const std::string& name : run.names) {
    if (name[0] != 'C' || !IsPlainJobName(name.substr(1))) continue;
    const std::string job = name.substr(1);
    std::string owner;
    ReadJobOwner(run, job, owner);
    RemoveIfAllowed(run, job, owner);
  }
}

// Named jobs: names that are not plain, not queued or not readable are skipped.
void RemoveNamedJobs(const RemovalRun& run, int count, char** names) {
  for (int i = 0; i < count; ++i) {
    std::string job = names[i];
    if (!IsPlainJobName(job) || !ListingHas(run, "C" + job)) continue;
    std::string owner;
    if (ReadJobOwner(run, job, owner)) RemoveIfAllowed(run, job, owner);
  }
}

void FindUser(RemovalRun& run) {
  PoolStr user(GetProcessUserName());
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

void DeletePrintJob(const char* directory, const char* job, bool dataListed) {
  int removed = 0;
  const std::string prefix = std::string(directory) + "/";
  if (RemoveSpoolFile(prefix + "C" + job)) ++removed;
  if (dataListed && RemoveSpoolFile(prefix + "D" + job)) ++removed;
  if (removed > 0) std::printf(kMsgRemoved, VisibleText(job).c_str());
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
  run.spoolDir = SpoolPathOf(Printer().pPPDFile.get(), Printer().pPrinterPath.get());
  std::printf("%s\n", VisibleText(run.spoolDir.get()).c_str());
  run.names = ListSpoolDir(run.spoolDir.get(), &run.listed);
  run.listing.insert(run.names.begin(), run.names.end());
  if (argv[2][0] == '-') {
    if (!run.listed) return 0;
    if (argc > 3) run.onlyOwner = argv[3];
    RemoveAllJobs(run);
  } else {
    RemoveNamedJobs(run, argc - 2, argv + 2);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace vprint
