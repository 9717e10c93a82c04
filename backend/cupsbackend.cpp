// The backend's run: device discovery, the checks before a job is taken,
// reading the document whole, and the hand-over to the front end's
// interface mode. The print service is the peer; what it passes on from
// users (title, user, options) is only ever put into the request's
// environment.
#include "backend/cupsbackend.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backendstatus.hpp"
#include "backend/deviceuri.hpp"
#include "backend/frontendchild.hpp"
#include "backend/jobfollow.hpp"
#include "common/files.hpp"
#include "common/paths.hpp"
#include "common/pool.hpp"
#include "common/seams.hpp"
#include "common/token.hpp"
#include "spool/printers.hpp"

namespace vprint {

namespace {

constexpr char kFrontEndName[] = "vprvpxxtty";
constexpr char kSettingsDir[] = "settings";
constexpr char kInstalledAppDir[] = "/opt/Vantra/vpxx";  // where the Debian package installs the suite
constexpr int kDiscoveryArgc = 1;
constexpr int kJobArgc = 6;          // program, job id, user, title, copies, options
constexpr int kJobWithFileArgc = 7;  // ... and the document's file

// What the print service passes for one job.
struct JobArgs {
  std::string jobId, user, title, copies, options;
  std::string file;  // "" when the document comes on standard input
};

// The run's state that the end-of-process report needs.
struct BackendRun {
  int statusFd = STDERR_FILENO;  // a copy of standard error: the front end closes its own
  std::string queue;
  std::string tempDocument;  // standard input's copy, removed once the front end has read it
  std::string appDir;
};
BackendRun gRun;

void Say(const std::string& line) {
  const std::string text = line + "\n";
  WriteFully(gRun.statusFd, text.data(), text.size());
}

int Fail(BackendStatus status, const std::string& message) {
  Say("ERROR: " + message);
  return ExitCode(status);
}

std::string PrinterListPath(const std::string& appDir) {
  return appDir + "/../" + kPrinterListName;
}

// Points the printer lookups at the installation; false (reported) when the
// printer list cannot be read, since every lookup would end the process.
bool UsePrinterList(const std::string& appDir) {
  ResetPrinterState();
  SetToolPath(appDir.c_str());
  if (access(PrinterListPath(appDir).c_str(), R_OK) == 0) return true;
  Say("ERROR: Cannot read the printer list " + PrinterListPath(appDir) + ": " + std::strerror(errno));
  return false;
}

// The destination of a queue's entry, "" when the list has none.
std::string DestinationOf(const std::string& appDir, const std::string& queue) {
  UsePrinterList(appDir);
  if (!FindPrinter(queue.c_str()) || !Printer().pPrinterName) return "";
  return Printer().pPrinterName.get();
}

int ListDevices(const std::string& appDir) {
  if (!UsePrinterList(appDir)) return ExitCode(BackendStatus::kFailed);
  PoolStr list = GetQueueList();
  std::set<std::string> seen;
  for (std::string_view word : SplitWords(list ? list.get() : "", " ")) {
    const std::string queue(word);
    if (!seen.insert(queue).second) continue;
    const std::string line = DeviceLine(queue, DestinationOf(appDir, queue));
    if (line.empty()) {
      Say("DEBUG: queue " + queue + " is left out: its name cannot be part of a device URI");
      continue;
    }
    std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
  return ExitCode(BackendStatus::kOk);
}

// Copies standard input into a new private file in TMPDIR (the print
// service's temporary directory) or /tmp; "" (reported) on failure.
std::string CopyStandardInput() {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vprint-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    Say("ERROR: Cannot create a temporary file in " + path + ": " + std::strerror(errno));
    return "";
  }
  gRun.tempDocument = path;
  bool ok = CopyAll(STDIN_FILENO, fd);
  const int savedErrno = errno;
  if (close(fd) != 0) ok = false;
  if (ok) return path;
  Say(std::string("ERROR: Cannot read the document: ") + std::strerror(savedErrno));
  unlink(path.c_str());
  gRun.tempDocument.clear();
  return "";
}

void RemoveTemporaryDocument() {
  if (!gRun.tempDocument.empty()) unlink(gRun.tempDocument.c_str());
  gRun.tempDocument.clear();
}

// The document as one complete file; "" (reported) when it cannot be had.
std::string TakeDocument(const JobArgs& job) {
  if (job.file.empty()) return CopyStandardInput();
  if (access(job.file.c_str(), R_OK) == 0) return job.file;
  Say("ERROR: Cannot read the document " + job.file + ": " + std::strerror(errno));
  return "";
}

// The request's environment, as the interface script exports it.
void ExportRequest(const JobArgs& job) {
  PoolStr host(GetHostname());
  const std::string userName = std::string(host ? host.get() : "") + "!" + job.user;
  setenv("VPrintPrinter", gRun.queue.c_str(), 1);
  setenv("VPrintRequest_id", job.jobId.c_str(), 1);
  setenv("VPrintUser_name", userName.c_str(), 1);
  setenv("VPrintTitle", job.title.c_str(), 1);
  setenv("VPrintCopies", job.copies.c_str(), 1);
  setenv("VPrintOption_list", job.options.c_str(), 1);
}

// The front end's command line of the interface script.
std::vector<std::string> FrontEndArgs(const std::string& appDir, const std::string& document) {
  std::vector<std::string> args = {appDir + "/" + kFrontEndName, "-d" + gRun.queue};
  const std::string settings = appDir + "/" + kSettingsDir + "/" + gRun.queue;
  if (access(settings.c_str(), R_OK) == 0) args.push_back("-s" + settings);
  args.insert(args.end(), {"-n", "-i", document});
  return args;
}

// Ends the process the way a cancel signal would have, once the suite's job
// is gone, so that the print service sees the cancel it asked for.
[[noreturn]] void EndAsCancelled() {
  std::fflush(nullptr);
  signal(SIGTERM, SIG_DFL);
  raise(SIGTERM);
  _exit(ExitCode(BackendStatus::kCancel));
}

// The print service's view of how the suite's job ended.
int ReportEnd(const FollowedJob& job, const FollowResult& result) {
  const std::string name = job.jobName + " of the suite's queue " + job.queue;
  switch (result.end) {
    case JobEnd::kDelivered:
      Say("INFO: Delivered to the printer" + (result.reason.empty() ? "" : ": " + result.reason));
      Say("STATE: -connecting-to-device");
      return ExitCode(BackendStatus::kOk);
    case JobEnd::kHeld:
      return Fail(BackendStatus::kHold,
                  "The suite holds job " + name + " after " + std::to_string(result.attempts) +
                      " failed attempts: " + result.reason + " (an administrator sends it again with vpadmin release " +
                      job.queue + " " + job.jobName + " or removes it with vprm)");
    case JobEnd::kRemoved:
      return Fail(BackendStatus::kCancel,
                  "Job " + name + " was removed from the suite's queue" +
                      (result.reason.empty() ? "" : " (" + result.reason + ")"));
    case JobEnd::kInvalid:
      return Fail(BackendStatus::kCancel, "The suite refused job " + name + ": " + result.reason);
    case JobEnd::kCancelled:
      Say("INFO: Job " + name + " was removed from the suite's queue");
      EndAsCancelled();
    case JobEnd::kNoDaemon:
      RemoveFollowedJob(job);
      return Fail(BackendStatus::kRetry,
                  "The suite's print daemon VPrintD is not running, so job " + name +
                      " cannot go out; it is taken back and the print service tries it again later. "
                      "Start the daemon (systemctl start vprintd, or " + gRun.appDir + "/VPrintD as root)");
    case JobEnd::kUnrecorded:
      break;
  }
  // Nothing says the printer has it: the job was removed past the daemon
  // (its files unlinked by hand or by their owner), so CUPS lets it go too.
  return Fail(BackendStatus::kCancel, "Job " + name +
                                          " left the suite's queue without a recorded outcome: it was removed "
                                          "from the spool directly, or see the daemon's log VPrintD.log in the "
                                          "spool root");
}

// Queues the document through the front end in a child and stays with the
// job until the suite is done with it.
int SubmitThroughFrontEnd(const std::string& appDir, const std::string& document) {
  WatchForCancel();
  const FrontEndRun run = RunFrontEndChild(FrontEndArgs(appDir, document));
  RemoveTemporaryDocument();
  if (!run.queued) {
    if (CancelRequested()) EndAsCancelled();
    return Fail(BackendStatus::kFailed,
                "The job was not queued for " + gRun.queue + " (see the messages before this one)");
  }
  Say("INFO: Queued for " + gRun.queue + " as " + run.job.jobName);
  FollowedJob job = run.job;
  job.queue = gRun.queue;
  const FollowResult result =
      FollowJob(job, [](const std::string& progress) { Say("INFO: " + progress); });
  return ReportEnd(job, result);
}

int SubmitJob(const std::string& appDir, const char* deviceUri, const JobArgs& job) {
  gRun.queue = QueueFromDeviceUri(deviceUri != nullptr ? deviceUri : "");
  gRun.appDir = appDir;
  if (gRun.queue.empty())
    return Fail(BackendStatus::kStop, std::string("The device URI \"") + (deviceUri ? deviceUri : "") +
                                          "\" names no queue; it must be " + kDeviceScheme + ":/QUEUE");
  if (!UsePrinterList(appDir)) return ExitCode(BackendStatus::kFailed);
  if (!FindPrinter(gRun.queue.c_str()))
    return Fail(BackendStatus::kStop,
                "The queue " + gRun.queue + " is not in the printer list " + PrinterListPath(appDir));
  ResetPrinterState();
  Say("STATE: +connecting-to-device");
  Say("INFO: Reading the document for " + gRun.queue);
  const std::string document = TakeDocument(job);
  if (document.empty()) return ExitCode(BackendStatus::kFailed);
  ExportRequest(job);
  if (chdir(appDir.c_str()) != 0)
    return Fail(BackendStatus::kFailed, "Cannot change to " + appDir + ": " + std::strerror(errno));
  return SubmitThroughFrontEnd(appDir, document);
}

JobArgs TakeJobArgs(int argc, char** argv) {
  JobArgs job{argv[1], argv[2], argv[3], argv[4], argv[5], ""};
  if (argc == kJobWithFileArgc) job.file = argv[6];
  return job;
}

}  // namespace

std::string BackendAppDir() {
  char resolved[PATH_MAX];
  if (realpath("/proc/self/exe", resolved) != nullptr) {
    std::string dir(resolved);
    dir.erase(dir.rfind('/'));
    if (access((dir + "/" + kFrontEndName).c_str(), X_OK) == 0) return dir;
  }
  const std::string installed = SysPath(kInstalledAppDir);
  if (access((installed + "/" + kFrontEndName).c_str(), X_OK) == 0) return installed;
  return "";
}

int RunBackend(int argc, char** argv) {
  const int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (copy >= 0) gRun.statusFd = copy;
  if (argc != kDiscoveryArgc && argc != kJobArgc && argc != kJobWithFileArgc) {
    Say("Usage: vprint job-id user title copies options [file]");
    return ExitCode(BackendStatus::kFailed);
  }
  const std::string appDir = BackendAppDir();
  if (appDir.empty())
    return Fail(BackendStatus::kFailed,
                std::string("Cannot find the suite's installation: the front end ") + kFrontEndName +
                    " is neither beside this program nor in " + SysPath(kInstalledAppDir));
  if (argc == kDiscoveryArgc) return ListDevices(appDir);
  const char* deviceUri = std::getenv("DEVICE_URI");
  return SubmitJob(appDir, deviceUri != nullptr ? deviceUri : argv[0], TakeJobArgs(argc, argv));
}

}  // namespace vprint
