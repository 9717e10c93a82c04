// Runs a program of the installation for the server: as the account that
// processes documents (ipp/submit.hpp), with only standard input (empty),
// output and error (both captured) open, so none of the server's sockets
// lives on in it or in a daemon it starts.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vprint {

// The account documents are processed under.
struct ProcessAccount {
  bool drop = false;  // change to uid/gid before running
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;  // the owner word of the queued jobs
};

// The account to use: "name" when this process runs as root (false when it
// does not exist or is root itself), else this process's own user.
bool FindProcessAccount(const std::string& name, ProcessAccount& account);

// Runs args[0] with args and exactly env in cwd; output gets standard
// output and error (at most 16 KiB). Returns the exit status, 128 + the
// signal, or -1 when it could not be started.
int RunAsAccount(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& cwd, const ProcessAccount& account, std::string& output);

// This process's environment without the names given (each "NAME=").
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names);

}  // namespace vprint
