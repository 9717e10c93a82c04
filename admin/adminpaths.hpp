// Where vpadmin finds what it administers: the application directory is
// the directory of the running program (the installer puts vpadmin there),
// the printer list lies one level above it, and names the administrator
// types are taken relative to the directory the command wrapper was called
// from.
#pragma once

#include <string>
#include <vector>

namespace vprint {

struct AdminPaths {
  std::string AppDir;     // the application directory
  std::string ListPath;   // AppDir/../M6zzprinters
  std::string CallerDir;  // VPrintFileSourceDir of the wrapper, else the working directory
};

// From argv[0]; the list path is AppDir's parent + "/M6zzprinters".
AdminPaths FindAdminPaths(const char* argv0);
// A typed path made absolute against the caller's directory.
std::string CallerPath(const AdminPaths& paths, const std::string& typed);

// The words of one list entry exactly as the suite splits them (blanks,
// tabs, carriage returns and line feeds; a continuation backslash stays
// part of its word, as it does for the other programs).
struct EntryWords {
  std::string Queue, Printer, PrinterName, SpoolName, PpdFile, ConnType;
  std::vector<std::string> Options;
  size_t WordCount = 0;
};
EntryWords ParseEntryWords(const std::string& text);

// Number of queued jobs (control files "C*") in a spool directory.
int QueuedJobs(const std::string& spoolDir);

}  // namespace vprint
