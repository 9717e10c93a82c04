#include "ipp/submit.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/uniquefd.hpp"

extern char** environ;

namespace vprint {

namespace {

constexpr char kFrontEndName[] = "vprvpxxtty";
constexpr size_t kMaxOutput = 16384;

// The environment of the front end: this process's own without any request
// variable, then the request's.
std::vector<std::string> FrontEndEnvironment(const SubmitRequest& request, const ProcessAccount& account) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (std::strncmp(*entry, "VPrint", 6) != 0 && std::strncmp(*entry, "USER=", 5) != 0 &&
        std::strncmp(*entry, "HOME=", 5) != 0 && std::strncmp(*entry, "LOGNAME=", 8) != 0 &&
        std::strncmp(*entry, "TMPDIR=", 7) != 0)
      env.push_back(*entry);
  env.push_back("VPrintPrinter=" + request.queue);
  env.push_back("VPrintRequest_id=" + request.jobBase);
  env.push_back("VPrintUser_name=localhost!" + account.name);
  env.push_back("VPrintTitle=" + request.jobBase);
  env.push_back("VPrintCopies=" + std::to_string(request.copies));
  env.push_back("VPrintOption_list=");
  env.push_back("USER=" + account.name);
  env.push_back("LOGNAME=" + account.name);
  env.push_back("HOME=/");
  if (!request.tempDir.empty()) env.push_back("TMPDIR=" + request.tempDir);
  return env;
}

std::vector<std::string> FrontEndArgs(const SubmitRequest& request) {
  std::vector<std::string> args{request.appDir + "/" + kFrontEndName, "-d" + request.queue};
  if (!request.settings.empty()) args.push_back("-s" + request.settings);
  args.insert(args.end(), {"-n", "-i", request.document});
  return args;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: nothing but the three standard streams stays open (the
// server's sockets must not live on in the daemon the front end starts),
// and the account's rights replace root's.
[[noreturn]] void RunChild(const SubmitRequest& request, const ProcessAccount& account, int outFd,
                           char** argv, char** envp) {
  const int devnull = open("/dev/null", O_RDONLY);
  if (devnull < 0 || dup2(devnull, 0) < 0 || dup2(outFd, 1) < 0 || dup2(outFd, 2) < 0) _exit(126);
  closefrom(3);
  if (account.drop && (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0))
    _exit(126);
  if (chdir(request.appDir.c_str()) != 0) _exit(126);
  execve(argv[0], argv, envp);
  _exit(127);
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (text.size() < kMaxOutput) text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// The front end's ERROR lines, or its whole output when it has none.
std::string ErrorLines(const std::string& output) {
  std::string errors;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    if (line.rfind("ERROR", 0) == 0) errors += (errors.empty() ? "" : " ") + line;
    start = end + 1;
  }
  return errors.empty() ? output : errors;
}

}  // namespace

bool FindProcessAccount(const std::string& name, ProcessAccount& account) {
  if (geteuid() != 0) {
    const passwd* self = getpwuid(geteuid());
    account = {false, geteuid(), getegid(), self != nullptr ? self->pw_name : std::to_string(geteuid())};
    return true;
  }
  const passwd* user = getpwnam(name.c_str());
  if (user == nullptr || user->pw_uid == 0) return false;
  account = {true, user->pw_uid, user->pw_gid, name};
  return true;
}

std::string FindQueuedJob(const std::string& spoolDir, const std::string& base) {
  DIR* dir = opendir(spoolDir.c_str());
  if (dir == nullptr) return "";
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() < base.size() + 3 || name[0] != 'C') continue;
    const size_t dot = name.find('.');
    if (dot == std::string::npos || dot < 2 || name.compare(dot + 1, std::string::npos, base) != 0) continue;
    bool digits = true;
    for (size_t i = 1; i < dot; ++i) digits = digits && std::isdigit(static_cast<unsigned char>(name[i]));
    if (digits) found = name.substr(1);
  }
  closedir(dir);
  return found;
}

SubmitResult SubmitDocument(const SubmitRequest& request, const ProcessAccount& account) {
  std::vector<std::string> args = FrontEndArgs(request);
  std::vector<std::string> env = FrontEndEnvironment(request, account);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0)
    return {false, "", std::string("cannot make a pipe: ") + std::strerror(errno)};
  UniqueFd readEnd(pipeFds[0]);
  const pid_t child = fork();
  if (child == 0) RunChild(request, account, pipeFds[1], argv.data(), envp.data());
  close(pipeFds[1]);
  if (child < 0) return {false, "", std::string("cannot start the front end: ") + std::strerror(errno)};
  const std::string output = ReadAll(readEnd.get());
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  SubmitResult result;
  result.jobName = FindQueuedJob(request.spoolDir, request.jobBase);
  result.queued = !result.jobName.empty();
  if (!result.queued) {
    result.message = ErrorLines(output);
    if (result.message.empty())
      result.message =
          "the front end queued nothing (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  }
  return result;
}

}  // namespace vprint
