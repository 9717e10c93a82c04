/*
 * Forks a child that runs the front end, waits for it, and reads from a pipe the control-file path
 * that an atexit handler in the child writes. The parent splits that path into spool directory,
 * job name and queue. An empty or malformed report means the job counts as not queued.
 */
#include "backend/frontendchild.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "common/files.hpp"
#include "driver/frontend.hpp"
#include "driver/runstate.hpp"
#include "driver/submit.hpp"

namespace vprint {

namespace {

constexpr size_t kReportMax = 8192;
// Stays -1 in the parent, so ReportQueuedJob writes nothing there.
int gReportFd = -1;  // the child's end of the pipe

// Runs when the front end ends the child: names the queued job's control file.
void ReportQueuedJob() {
  const char* control = FrontEnd().pCFile.get();
  // Writes nothing unless the front end marked the job queued and named its control file.
  if (!JobQueued() || control == nullptr || gReportFd < 0) return;
  const std::string line = std::string(control) + "\n";
  WriteFully(gReportFd, line.data(), line.size());
}

[[noreturn]] void RunChild(const std::vector<std::string>& args, int reportFd) {
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  gReportFd = reportFd;
  // Static storage keeps the strings and argv array alive until the process ends, atexit handlers
  // included.
  static std::vector<std::string> kept;  // the front end keeps pointers into its arguments
  kept = args;
  static std::vector<char*> argv;
  for (std::string& arg : kept) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Registered before RunFrontEnd, which ends the child itself. A signal's default end skips it
  // and leaves the report empty.
  std::atexit(ReportQueuedJob);
  RunFrontEnd(static_cast<int>(kept.size()), argv.data());
}

int WaitForChild(pid_t child) {
  int status = 0;
  // Retries when a signal caught by the parent interrupts the wait; other failures give status 1.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadReport(int fd) {
  std::string text;
  char block[1024];
  for (ssize_t got; text.size() < kReportMax && (got = read(fd, block, sizeof block)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(block, static_cast<size_t>(got));
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

bool JobFromControlPath(const std::string& controlPath, FollowedJob& job) {
  const size_t slash = controlPath.rfind('/');
  // Needs a slash not at the start, then "C" and at least one more character: "/spool/lp/Cjob1"
  // gives "/spool/lp", "job1", "lp"; "dir/C" fails.
  if (slash == std::string::npos || slash == 0 || controlPath.compare(slash + 1, 1, "C") != 0 ||
      controlPath.size() <= slash + 2)
    return false;
  job.spoolDir = controlPath.substr(0, slash);
  job.jobName = controlPath.substr(slash + 2);
  job.queue = job.spoolDir.substr(job.spoolDir.rfind('/') + 1);
  return true;
}

FrontEndRun RunFrontEndChild(const std::vector<std::string>& args) {
  FrontEndRun run;
  run.job.queuedAt = std::time(nullptr);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  // Pending stdio output is flushed so the child cannot write it a second time.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    RunChild(args, pipeFds[1]);
  }
  // The parent's write end is closed, or ReadReport would never see end of file.
  close(pipeFds[1]);
  if (child < 0) {
    close(pipeFds[0]);
    return run;
  }
  run.status = WaitForChild(child);
  const std::string control = ReadReport(pipeFds[0]);
  close(pipeFds[0]);
  run.queued = JobFromControlPath(control, run.job);
  return run;
}

}  // namespace vprint
