// Shared test helpers: scoped temporary directories, files, child processes
// and bounded waits. End-to-end tests never sleep blindly: they wait for a
// condition with a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vprint::test {

// A fresh directory under /tmp, removed with everything in it on destruction
// (kept when VPRINT_KEEP_TMP is set, to look at after a failure).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string BinPath(const std::string& program);   // a built program
std::string FixturePath(const std::string& name);  // tests/fixtures/<name>
std::string SourcePath(const std::string& name);   // <repository>/<name>
// The folder of real PPD files beside the checkout, or "" when it is absent.
std::string SharedPpdDir();

std::string ReadFile(const std::string& path);  // "" when missing
bool FileExists(const std::string& path);
void WriteFile(const std::string& path, const std::string& content, int mode = 0644);
void MakeDirs(const std::string& path);
// Entry names of a directory without "." and "..", sorted.
std::vector<std::string> ListDir(const std::string& path);

bool Has(const std::string& text, const std::string& part);      // part occurs in text
size_t Count(const std::string& text, const std::string& part);  // occurrences, overlapping ones too
// A control file's first four words (printer, connection, data file, owner)
// without the optional title word that follows them.
std::string JobWordsOf(const std::string& control);

struct RunOptions {
  std::map<std::string, std::string> env;  // set (or, with value "\x01unset", removed)
  std::string cwd;                         // "" keeps the current directory
  std::string input;                       // written to standard input
  bool keepStdin = false;                  // inherit stdin instead of a pipe
  std::string stdinFile;                   // when set, this file is stdin instead of a pipe
  int timeoutSeconds = 60;                 // the child is killed after this
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// Runs argv[0] (a path, or a name searched in PATH) to completion.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {});

// A process running in the background; killed (with its process group) on
// destruction unless it has already been waited for.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const RunOptions& options = {},
        const std::string& stdoutPath = "", const std::string& stderrPath = "");
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  bool Running();
  int Wait();  // exit status, or 128 + signal
  void Kill(int signal = 9);

 private:
  pid_t pid_ = -1;
  bool done_ = false;
  int status_ = -1;
};

// Polls the condition every few milliseconds until it holds or the deadline
// passes; returns whether it held.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Ids of the processes with this command name (as ps -e shows it) whose
// environment holds envEntry (for example "VPRINT_SYSROOT=/tmp/x"); an empty
// envEntry matches every process of that name.
std::vector<pid_t> FindProcesses(const std::string& name, const std::string& envEntry = "");
// Kills (SIGKILL) the processes FindProcesses returns. Tests pass their own
// sandbox's envEntry so they never touch another test's daemon.
void KillProcesses(const std::string& name, const std::string& envEntry);

// Runs body in a forked child whose standard input reads input and whose
// standard output and error are captured; the child ends with status 0 when
// body returns (or with whatever status body itself exits with).
RunResult RunInChild(const std::function<void()>& body, const std::string& input = "");

}  // namespace vprint::test
