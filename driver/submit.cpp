// Job submission into the spool tree. The spool directory is shared with
// the daemon and the queue tools: the data file is complete and closed
// before the control file exists (the daemon looks only for control files),
// and job names are claimed exclusively so concurrent front ends never
// write into one another's job.
#include "driver/submit.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/errors.hpp"
#include "common/paths.hpp"
#include "common/vprintbase.hpp"
#include "driver/docsource.hpp"
#include "driver/jobwriter.hpp"
#include "driver/multiprint.hpp"
#include "driver/runstate.hpp"
#include "spool/printers.hpp"
#include "spool/request.hpp"
#include "spool/spool.hpp"

namespace vprint {

namespace {

constexpr char kDaemonProgram[] = "VPrintD";
constexpr char kMsgOutputIsDocument[] =
    "ERROR: %s is a document of this job; printing to it would destroy it\n";

bool flGuardArmed = false;    // the job files of this run are removed if the run ends early
bool flGuardKept = false;     // the run finished its part; the files stay
UniqueFd gDataFd;             // the data file from its exclusive creation, until the job stream takes it
bool flJobQueued = false;     // the control file of this run's job is written
bool flOutputIsFile = false;  // the file printed to is a plain file (not a device), which may be removed

// Every file of a job this run gives up goes the same way.
void RemoveJobFile(const char* path) {
  if (path != nullptr) unlink(path);
}

void CloseQuietly() {
  JobWriterState& writer = JobWriter();
  if (writer.pPrintOut != nullptr) std::fclose(writer.pPrintOut);
  writer.pPrintOut = nullptr;
}

const char* FirstDocument() {
  const RequestState& request = Request();
  return request.pFiles.empty() ? nullptr : DocumentName(request.pFiles.front().get());
}

// What the job's base name comes from: the job name (the request's title in
// interface mode, lpd's J line in filter mode) when it can name a job, else
// the first document.
const char* JobNameSource() {
  const char* jobName = Request().pJobName.get();
  return TitleNamesJob(jobName) ? jobName : FirstDocument();
}

// The title the job's history shows: the job name or first document, without
// its directories.
std::string JobTitle() {
  const char* source = JobNameSource();
  if (source == nullptr) return "";
  const char* slash = std::strrchr(source, '/');
  return slash ? slash + 1 : source;
}

// The request cannot be completed: its job files go, and in filter mode the
// remaining runs of the request learn from the state file that it was
// dropped (they write nothing, and the last one removes what is left).
void RemoveUnfinishedJob() {
  if (!flGuardArmed || flGuardKept) return;
  FrontEndState& state = FrontEnd();
  CloseQuietly();
  if (!state.flPrintToFile) RemoveJobFile(state.pDFile.get());
  if (!state.flFilterMode) return;
  if (state.PrintCnt < Request().FilesCnt()) {
    state.flCancel = 1;
    ++state.PrintCnt;
    WriteMultiPrint();
  } else {
    unlink(kMultiPrintPath);
  }
}

// A signal that ends the run (Ctrl-C at a prompt, a hang-up, kill) before
// the job is queued removes what the run made, as an early exit does: the
// spool data file, or the unfinished file the user chose to print to, and
// the private temporary files. Only unlink is called here; the names were
// complete before the signal was caught.
void RemoveOnSignal(int signal) {
  if (flGuardArmed && !flGuardKept) {
    const FrontEndState& state = FrontEnd();
    RemoveJobFile(state.pDFile.get());
    if (state.flPrintToFile && flOutputIsFile) RemoveJobFile(state.pPrintFile.get());
  }
  RemoveTemporaryFilesNow();
  std::signal(signal, SIG_DFL);
  raise(signal);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void CatchEndingSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveOnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kEndingSignals) {
    struct sigaction old {};
    // A signal the starting process ignores (a job started with nohup)
    // stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

void ArmGuard() {
  if (!flGuardArmed) {
    std::atexit(RemoveUnfinishedJob);
    CatchEndingSignals();
  }
  flGuardArmed = true;
  flGuardKept = false;
}

// While the control file is written, an ending signal waits: the job is
// then either queued whole or removed whole.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kEndingSignals) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// A spool that refuses a job's file (full, missing, read-only) is the
// site's problem: the message names the spool directory and the system's
// reason, not the job file, whose name is made from the user's document.
std::string SpoolDirectoryProblem(const std::string& jobFile, int error) {
  const size_t slash = jobFile.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : jobFile.substr(0, slash);
  return "in the spool directory " + directory + ": " + std::strerror(error);
}

// The descriptor the job stream is written through: the one from this run's
// exclusive creation, or (a request that goes on over several runs) the
// existing data file, opened without following links and only when it is
// this user's plain file.
UniqueFd TakeDataFd(const char* dataFile) {
  if (gDataFd.valid()) return std::move(gDataFd);
  return OpenJobDataForAppend(dataFile);
}

// Starts the daemon without a shell and without waiting for it: the started
// process ends by itself, after forking the daemon off or at once because a
// daemon already runs, and the front end ends right after this call. It
// inherits this process's environment and standard streams.
void StartDaemon(const char* toolPath) {
  std::string program = std::string(toolPath ? toolPath : ".") + "/" + kDaemonProgram;
  char* argv[] = {program.data(), nullptr};
  std::fflush(nullptr);
  pid_t pid = 0;
  posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
}

}  // namespace

void KeepJobFiles() {
  flGuardKept = true;
}

void NameNewJob() {
  FrontEndState& state = FrontEnd();
  const std::string spoolDir = PrinterSpoolDir(Printer().pPrinterPath.get());
  JobNames names;
  if (!NameJob(spoolDir, JobNameSource(), names)) {
    const std::string problem = SpoolDirectoryProblem(spoolDir + "/", errno);
    ErrorMsg(kLevelFatal, 0, kMsgTempOutput, problem.c_str());
  }
  state.pDFile.reset(SaveStr("%s", names.dataFile.c_str()));
  state.pCFile.reset(SaveStr("%s", names.controlFile.c_str()));
  gDataFd = std::move(names.dataFd);
  ArmGuard();
}

void OpenJobStream() {
  JobWriterState& writer = JobWriter();
  FrontEndState& state = FrontEnd();
  ArmGuard();
  state.pPrintFile.reset(SaveStr("%s", state.pDFile.get()));
  UniqueFd fd = TakeDataFd(state.pPrintFile.get());
  // The stream gets its own copy of the descriptor; the holder closes the first.
  int streamFd = fd.valid() ? fcntl(fd.get(), F_DUPFD_CLOEXEC, 0) : -1;
  writer.pPrintOut = streamFd >= 0 ? fdopen(streamFd, "a") : nullptr;
  if (writer.pPrintOut == nullptr && streamFd >= 0) close(streamFd);
  // The lock keeps a starting daemon from taking the unfinished data file for
  // a left-over one; it ends when the stream is closed.
  if (writer.pPrintOut != nullptr && !LockJobDataFile(fileno(writer.pPrintOut))) CloseQuietly();
  if (writer.pPrintOut == nullptr) {
    const std::string problem = SpoolDirectoryProblem(state.pPrintFile.get(), errno);
    ErrorMsg(kLevelFatal, 0, kMsgTempOutput, problem.c_str());
  }
}

void CloseJobStream() {
  JobWriterState& writer = JobWriter();
  if (writer.pPrintOut == nullptr) return;
  const bool failed = std::fflush(writer.pPrintOut) != 0 || std::ferror(writer.pPrintOut) != 0;
  const bool closeFailed = std::fclose(writer.pPrintOut) != 0;
  writer.pPrintOut = nullptr;
  if (failed || closeFailed) CannotWriteJob();
}

bool RedirectJobStream(const char* name) {
  FrontEndState& state = FrontEnd();
  // Opened without emptying it first: whether it is a document of the job
  // is known only from the open file.
  const int fd = open(name, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  struct stat info {};
  FILE* out = nullptr;
  if (fd < 0 || fstat(fd, &info) != 0) {
    const std::string problem = std::string(name) + ": " + std::strerror(errno);
    std::fprintf(stderr, kMsgCouldntOpen, problem.c_str());
  } else if (IsDocumentOfRequest(info.st_dev, info.st_ino)) {
    std::fprintf(stderr, kMsgOutputIsDocument, name);
  } else if (S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0) {
    const std::string problem = std::string(name) + ": " + std::strerror(errno);
    std::fprintf(stderr, kMsgCouldntOpen, problem.c_str());
  } else {
    out = fdopen(fd, "w");
  }
  if (out == nullptr) {
    if (fd >= 0) close(fd);
    state.flCancel = 1;
    return false;
  }
  state.pPrintFile.reset(SaveStr("%s", name));
  state.flPrintToFile = 1;
  flOutputIsFile = S_ISREG(info.st_mode);
  CloseQuietly();
  JobWriter().pPrintOut = out;
  return true;
}

void EmptyJobStream() {
  JobWriterState& writer = JobWriter();
  if (writer.pPrintOut == nullptr) return;
  std::fflush(writer.pPrintOut);
  if (ftruncate(fileno(writer.pPrintOut), 0) != 0) std::perror(FrontEnd().pPrintFile.get());
  std::rewind(writer.pPrintOut);
}

void RemoveJobStream() {
  CloseQuietly();
  const FrontEndState& state = FrontEnd();
  // A device the user printed to (/dev/null, a terminal) stays.
  struct stat info {};
  if (state.flPrintToFile &&
      (state.pPrintFile == nullptr || lstat(state.pPrintFile.get(), &info) != 0 || !S_ISREG(info.st_mode)))
    return;
  RemoveJobFile(state.pPrintFile.get());
}

void RemoveSpoolDataFile() {
  const FrontEndState& state = FrontEnd();
  if (state.flPrintToFile) RemoveJobFile(state.pDFile.get());
}

std::string JobStreamTarget() {
  const FrontEndState& state = FrontEnd();
  const char* output = state.pPrintFile.get();
  if (output == nullptr) return "the job";
  const char* spoolFile = state.pDFile.get();
  if (state.flPrintToFile || spoolFile == nullptr || std::strcmp(output, spoolFile) != 0) return output;
  const std::string path(output);
  const size_t slash = path.rfind('/');
  return "the spool directory " + (slash == std::string::npos ? std::string(".") : path.substr(0, slash));
}

bool JobQueued() {
  return flJobQueued;
}

std::string QueuedJobName() {
  const char* control = FrontEnd().pCFile.get();
  if (!flJobQueued || control == nullptr) return "";
  const std::string path(control);
  return path.substr(path.rfind('/') + 2);  // the name after the directory and the letter C
}

int GenCDFiles(const char* controlFile) {
  const PrinterState& printer = Printer();
  const FrontEndState& state = FrontEnd();
  {
    const EndingSignalsHeld held;
    if (!WriteControlFile(controlFile, printer.pPrinterName.get(), printer.pConnType.get(),
                          state.pPrintFile.get(), Request().pPerson.get(), JobTitle().c_str())) {
      const std::string problem = SpoolDirectoryProblem(controlFile, errno);
      ErrorMsg(kLevelFatal, 0, kMsgTempControl, problem.c_str());
    }
    KeepJobFiles();
    flJobQueued = true;
  }
  // A daemon that already runs makes this one end at once; a daemon that
  // cannot be started leaves the job for the next one that runs. It starts
  // with no signal held.
  StartDaemon(printer.pToolPath.get());
  return 1;
}

}  // namespace vprint
