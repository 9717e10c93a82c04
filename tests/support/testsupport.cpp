/*
 * Test helpers shared by the suites: temporary directories, file reading, writing and listing, and
 * three ways to run code in a child process. Run pipes input in and captures stdout and stderr
 * under a timeout, Child leaves a program running in the background with its output in files, and
 * RunInChild forks the test process itself to run a function. Run and Child both exec through
 * ExecChild, which gives the child its own process group so that a kill of the negative pid also
 * reaches its descendants.
 */
#include "tests/support/testsupport.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vprint::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  char templ[] = "/tmp/vprint-test-XXXXXX";
  if (!mkdtemp(templ)) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
  // mkdtemp makes the directory with mode 0700; widening it to 0755 lets processes running as
  // other users enter and read it.
  chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  // Any value, even an empty one, keeps the directory and its files for inspection.
  if (getenv("VPRINT_KEEP_TMP")) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string BinPath(const std::string& program) {
  return std::string(VPRINT_TEST_BIN_DIR) + "/" + program;
}
std::string FixturePath(const std::string& name) {
  return std::string(VPRINT_TEST_FIXTURES) + "/" + name;
}
std::string SourcePath(const std::string& name) {
  return std::string(VPRINT_TEST_SOURCE_DIR) + "/" + name;
}

std::string SharedPpdDir() {
  std::error_code ec;
  // VPRINT_SHARED_PPD names the folder for a checkout that has none beside it.
  const char* named = std::getenv("VPRINT_SHARED_PPD");
  // An unset or empty variable falls back to the build-time default; an empty result means there
  // is no such directory.
  fs::path dir = fs::weakly_canonical(named != nullptr && named[0] != '\0' ? named : VPRINT_TEST_SHARED_PPD, ec);
  if (ec || !fs::is_directory(dir)) return "";
  return dir.string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool FileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void WriteFile(const std::string& path, const std::string& content, int mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << content;
  }
  // The mode is set after the stream is closed, so it holds whatever the umask and also for a file
  // that already existed.
  chmod(path.c_str(), mode);
}

void MakeDirs(const std::string& path) {
  fs::create_directories(path);
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(path, ec))
    names.push_back(entry.path().filename().string());
  // Sorted so tests can compare a listing against a fixed vector.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Shell convention: a child killed by signal 9 reports 128 + 9 = 137; a status that is neither an
// exit nor a signal gives -1.
int DecodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// In the child: apply the options and exec; never returns.
[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const RunOptions& options) {
  // A group of its own lets Run and Child::Kill signal the child and everything it started with
  // kill(-pid, ...).
  setpgid(0, 0);
  for (const auto& [name, value] : options.env) {
    // The value "\x01unset" removes the variable instead of setting it.
    if (value == "\x01unset")
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value.c_str(), 1);
  }
  // Like a shell, 126 reports a directory that could not be entered and 127 a program that could
  // not be executed.
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

void DrainInto(int fd, std::string& sink) {
  char buf[65536];
  // At most one buffer per call; on a non-blocking pipe with nothing waiting it adds nothing.
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) sink.append(buf, static_cast<size_t>(n));
}

}  // namespace

RunResult Run(const std::vector<std::string>& argv, const RunOptions& options) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    if (!options.stdinFile.empty()) {
      const int file = open(options.stdinFile.c_str(), O_RDONLY);
      dup2(file, 0);
      close(file);
    } else if (!options.keepStdin) {
      dup2(in[0], 0);
    }
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    ExecChild(argv, options);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Ignored so that writing input to a child that exits without reading makes write fail instead
  // of killing the test process.
  signal(SIGPIPE, SIG_IGN);
  if (!options.input.empty()) {
    ssize_t ignored = write(in[1], options.input.data(), options.input.size());
    (void)ignored;
  }
  close(in[1]);
  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  int raw = 0;
  bool exited = false;
  while (true) {
    DrainInto(out[0], result.out);
    DrainInto(err[0], result.err);
    if (!exited && waitpid(pid, &raw, WNOHANG) == pid) exited = true;
    if (exited) {
      // Collect what is still buffered in the pipes, then stop.
      std::string before;
      // Reads continue until a pass adds no bytes, since each DrainInto takes at most one buffer
      // from each pipe.
      do {
        before = result.out + result.err;
        DrainInto(out[0], result.out);
        DrainInto(err[0], result.err);
      } while (before.size() != result.out.size() + result.err.size());
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // The loop keeps going until waitpid reaps the killed child, so the result normally holds
      // status 137 and whatever output came before.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  close(out[0]);
  close(err[0]);
  result.status = DecodeStatus(raw);
  return result;
}

Child::Child(const std::vector<std::string>& argv, const RunOptions& options, const std::string& stdoutPath,
             const std::string& stderrPath) {
  pid_ = fork();
  if (pid_ == 0) {
    int devnull = open("/dev/null", O_RDWR);
    // No pipes are used, so nothing needs draining: stdin is /dev/null unless keepStdin, and an
    // empty path sends that stream to /dev/null.
    if (!options.keepStdin) dup2(devnull, 0);
    int outFd = stdoutPath.empty() ? devnull : open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int errFd = stderrPath.empty() ? devnull : open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(outFd, 1);
    dup2(errFd, 2);
    ExecChild(argv, options);
  }
}

Child::~Child() {
  if (!done_) Kill();
}

bool Child::Running() {
  if (done_) return false;
  int raw = 0;
  if (waitpid(pid_, &raw, WNOHANG) == pid_) {
    done_ = true;
    status_ = DecodeStatus(raw);
    return false;
  }
  return true;
}

int Child::Wait() {
  if (done_) return status_;
  int raw = 0;
  while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  done_ = true;
  status_ = DecodeStatus(raw);
  return status_;
}

void Child::Kill(int signal) {
  if (done_ || pid_ <= 0) return;
  kill(-pid_, signal);
  kill(pid_, signal);
  // Only SIGKILL is waited for, since the child may catch or ignore other signals and keep
  // running.
  if (signal == SIGKILL) Wait();
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

std::vector<pid_t> FindProcesses(const std::string& name, const std::string& envEntry) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
    if (pid <= 0 || pid == getpid()) continue;
    std::string dir = std::string("/proc/") + entry->d_name;
    std::string comm = ReadFile(dir + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    // comm holds the kernel's short process name, which Linux cuts to 15 characters, so a longer
    // name never matches.
    if (comm != name) continue;
    if (!envEntry.empty()) {
      // Entries are NUL-separated; match a whole entry.
      std::string environ = std::string(1, '\0') + ReadFile(dir + "/environ");
      // Example: "A=1" matches an environment holding "A=1" but not one holding only "XA=1" or
      // "A=12".
      std::string wanted = std::string(1, '\0') + envEntry + std::string(1, '\0');
      if (environ.find(wanted) == std::string::npos) continue;
    }
    found.push_back(pid);
  }
  closedir(proc);
  return found;
}

void KillProcesses(const std::string& name, const std::string& envEntry) {
  for (pid_t pid : FindProcesses(name, envEntry)) kill(pid, SIGKILL);
}

RunResult RunInChild(const std::function<void()>& body, const std::string& input) {
  TempDir dir;
  const std::string inPath = dir / "stdin";
  const std::string outPath = dir / "stdout";
  const std::string errPath = dir / "stderr";
  WriteFile(inPath, input);
  // Buffered output is flushed before the fork so the child does not write it a second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(inPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit code 125 reports that one of the three files could not be opened.
    if (in < 0 || out < 0 || err < 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The child's stdin stream may carry an end-of-file or error flag from the parent; clearing it
    // lets the body read the new input.
    clearerr(stdin);
    body();
    std::fflush(nullptr);
    _exit(0);
  }
  RunResult result;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string JobWordsOf(const std::string& control) {
  size_t blank = 0;
  // Each pass finds the next blank after the previous one: for "h NIS D1.x u Title" the blanks at
  // 1, 5, 10 and 12 give "h NIS D1.x u"; with four words or fewer the whole text is returned.
  for (int word = 0; word < 4 && blank != std::string::npos; ++word) blank = control.find(' ', blank + (word > 0));
  return control.substr(0, blank);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Searching again from at + 1 counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace vprint::test
