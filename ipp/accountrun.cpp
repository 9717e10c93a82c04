/*
 * Starts a program of the installation under the processing account, with a set environment, and
 * captures its combined output. FindProcessAccount chooses the account and EnvironmentWithout
 * builds the environment. RunAsAccount then forks. In the child, RunChild puts /dev/null on
 * standard input and the pipe's write end on output and error, closes every other descriptor,
 * drops to the account when asked, changes directory and execs. The parent reads the pipe to its
 * end, then reaps the child.
 */
#include "ipp/accountrun.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/uniquefd.hpp"

extern char** environ;

namespace vprint {

namespace {

// Appending stops once the text reaches this size, so the result can run over it by up to one
// 4096-byte read.
constexpr size_t kMaxOutput = 16384;

// The pointers point into the strings of words, so words must not change or be freed while they
// are in use; the final null ends the execve list.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Exit 126 means the setup failed before exec; 127 means execve itself failed.
[[noreturn]] void RunChild(const ProcessAccount& account, const char* cwd, int outFd, char** argv,
                           char** envp) {
  const int devnull = open("/dev/null", O_RDONLY);
  if (devnull < 0 || dup2(devnull, 0) < 0 || dup2(outFd, 1) < 0 || dup2(outFd, 2) < 0) _exit(126);
  closefrom(3);
  // The groups and gid go before the uid, because once the uid is dropped the process may no
  // longer change its groups.
  if (account.drop && (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0))
    _exit(126);
  if (chdir(cwd) != 0) _exit(126);
  execve(argv[0], argv, envp);
  _exit(127);
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Reading goes on past the cap until end of file, so a child with much to say never blocks on
    // a full pipe.
    if (n <= 0) break;
    if (text.size() < kMaxOutput) text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace

bool FindProcessAccount(const std::string& name, ProcessAccount& account) {
  // A process that is not root cannot switch accounts, so it runs as itself with drop false; the
  // name falls back to the numeric uid.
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

std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool drop = false;
    // This is a prefix match over the name's length, so a name given without "=" also drops longer
    // names that start with it.
    for (const std::string& name : names) drop = drop || std::strncmp(*entry, name.c_str(), name.size()) == 0;
    if (!drop) env.push_back(*entry);
  }
  return env;
}

int RunAsAccount(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& cwd, const ProcessAccount& account, std::string& output) {
  // The copies give Pointers mutable strings, and both lists are built before the fork so the
  // child only makes system calls.
  std::vector<std::string> argWords = args, envWords = env;
  std::vector<char*> argv = Pointers(argWords), envp = Pointers(envWords);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    output = std::string("cannot make a pipe: ") + std::strerror(errno);
    return -1;
  }
  UniqueFd readEnd(pipeFds[0]);
  const pid_t child = fork();
  if (child == 0) RunChild(account, cwd.c_str(), pipeFds[1], argv.data(), envp.data());
  // The parent closes its write end so that read sees end of file once the child and its
  // descendants close theirs.
  close(pipeFds[1]);
  if (child < 0) {
    output = std::string("cannot start ") + args[0] + ": " + std::strerror(errno);
    return -1;
  }
  output = ReadAll(readEnd.get());
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vprint
