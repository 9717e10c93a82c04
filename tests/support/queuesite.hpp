// A sandbox installation for running the queue tools (vpq, vprm) as
// processes: the fixtures' printer list in site/, the tools installed beside
// it in site/app (a tool finds the list beside itself), and the spool
// directory of queue lab1, which that list names.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/support/testsupport.hpp"

namespace vprint::test {

class QueueSite {
 public:
  explicit QueueSite(std::initializer_list<const char*> tools) {
    MakeDirs(root_ / "site/app");
    MakeDirs(spoolDir_);
    WriteFile(PrinterList(), ReadFile(FixturePath("config/M6zzprinters")));
    for (const char* tool : tools)
      WriteFile(root_ / (std::string("site/app/") + tool), ReadFile(BinPath(tool)), 0755);
  }

  const std::string& path() const { return root_.path(); }
  std::string operator/(const std::string& name) const { return root_ / name; }
  const std::string& spoolDir() const { return spoolDir_; }
  std::string PrinterList() const { return root_ / "site/M6zzprinters"; }

  // The installed tool's command line with these arguments.
  std::vector<std::string> Argv(const std::string& tool, const std::vector<std::string>& args) const {
    std::vector<std::string> argv{root_ / ("site/app/" + tool)};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  // A run inside the sandbox (VPRINT_SYSROOT), with these further variables.
  RunOptions Options(const std::map<std::string, std::string>& more = {}) const {
    RunOptions options;
    options.env = more;
    options.env["VPRINT_SYSROOT"] = root_.path();
    return options;
  }

 private:
  TempDir root_;
  std::string spoolDir_ = root_ / "var/spool/Vantra/vpxx/lab1";
};

}  // namespace vprint::test
