// A sandboxed installation for tests that run vprvpxxtty as a process: an
// application directory holding the built programs, the printer list beside
// it, a spool tree under its own VPRINT_SYSROOT, and a user's home and
// working directories.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/testsupport.hpp"

namespace vprint::test {

// Pages Ghostscript renders from a job file, or -1 when it reports an error.
inline int GhostscriptPages(const std::string& file) {
  const RunResult check = Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", file});
  if (check.status != 0 || Has(check.out + check.err, "Error")) return -1;
  const RunResult boxes = Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", file});
  return static_cast<int>(Count(boxes.err, "%%BoundingBox"));
}

class FrontEndSandbox {
 public:
  // Copies the named programs (from the build) into the application directory.
  explicit FrontEndSandbox(const std::vector<std::string>& programs = {"vprvpxxtty"}) {
    MakeDirs(app());
    MakeDirs(home());
    MakeDirs(userDir());
    for (const auto& program : programs) {
      Run({"cp", BinPath(program), app() + "/" + program});
    }
  }

  std::string root() const { return dir_.path(); }
  std::string sysroot() const { return dir_ / "sys"; }
  std::string app() const { return dir_ / "opt/Vantra/vpxx"; }
  std::string home() const { return dir_ / "home/ann"; }
  std::string userDir() const { return dir_ / "home/ann/work"; }
  std::string spoolDir(const std::string& spoolName) const {
    return sysroot() + "/var/spool/Vantra/vpxx/" + spoolName;
  }

  // The printer list "M6zzprinters", one entry per line; creates each
  // entry's spool directory (the word after the comma in field 2).
  void WritePrinterList(const std::vector<std::string>& entries) {
    std::string text;
    for (const auto& entry : entries) {
      text += entry + "\n";
      const auto firstBlank = entry.find(' ');
      const auto printer = entry.substr(firstBlank + 1, entry.find(' ', firstBlank + 1) - firstBlank - 1);
      const auto comma = printer.find(',');
      MakeDirs(spoolDir(comma == std::string::npos ? printer : printer.substr(comma + 1)));
    }
    WriteFile(dir_ / "opt/Vantra/M6zzprinters", text);
  }

  // The environment of every run: the sandbox's paths and short pauses.
  RunOptions Options(const std::string& cwd = "") const {
    RunOptions options;
    options.env = {{"VPRINT_SYSROOT", sysroot()},
                   {"VPRINT_TIME_SCALE", "0.01"},
                   {"HOME", home()},
                   {"VPrintFileSourceDir", "\x01unset"}};
    options.cwd = cwd.empty() ? app() : cwd;
    return options;
  }

  // Runs the front end as the command wrapper does: the user's working
  // directory in VPrintFileSourceDir, started in the application directory.
  RunResult RunAsUser(const std::vector<std::string>& args, const std::string& input = "") const {
    RunOptions options = Options();
    options.env["VPrintFileSourceDir"] = userDir();
    options.input = input;
    return RunFrontEnd(args, options);
  }

  RunResult RunFrontEnd(const std::vector<std::string>& args, const RunOptions& options) const {
    std::vector<std::string> argv{app() + "/vprvpxxtty"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, options);
  }

  // The job files of a spool directory: names beginning with D or C.
  std::vector<std::string> JobFiles(const std::string& spoolName, char kind) const {
    std::vector<std::string> files;
    for (const auto& name : ListDir(spoolDir(spoolName))) {
      if (!name.empty() && name[0] == kind) files.push_back(name);
    }
    return files;
  }

  // The data file of the queue's only job, with its control file beside it.
  std::string OnlyJob(const std::string& spoolName) const {
    const auto data = JobFiles(spoolName, 'D');
    EXPECT_EQ(data.size(), 1u);
    EXPECT_EQ(JobFiles(spoolName, 'C').size(), 1u);
    return data.empty() ? "" : spoolDir(spoolName) + "/" + data[0];
  }
  bool SpoolEmpty(const std::string& spoolName) const {
    return JobFiles(spoolName, 'D').empty() && JobFiles(spoolName, 'C').empty();
  }

  static int Mode(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
  }

 private:
  TempDir dir_;
};

}  // namespace vprint::test
