/*
 * Works out, from argv[0] and the environment, the directories vpadmin uses, and offers helpers
 * for list entries and spool directories. FindAdminPaths runs first. CallerPath then resolves
 * names the administrator typed against its CallerDir. ParseEntryWords splits one joined list
 * entry into named words, and QueuedJobs counts the control files in a spool directory.
 */
#include "admin/adminpaths.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "common/paths.hpp"
#include "common/pool.hpp"
#include "common/token.hpp"
#include "spool/printers.hpp"

namespace vprint {

namespace {

// Falls back to "." when getcwd fails, for example when the path does not fit the 4096-byte
// buffer.
std::string WorkingDirectory() {
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) ? cwd : ".";
}

// A relative path is joined to the working directory without normalizing, so "bin/vpadmin" run in
// /opt becomes "/opt/bin/vpadmin".
std::string Absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return WorkingDirectory() + "/" + path;
}

}  // namespace

AdminPaths FindAdminPaths(const char* argv0) {
  AdminPaths paths;
  PoolStr tool(GetToolPath(argv0));
  // When GetToolPath yields nothing, "." is used, which Absolute turns into the working directory.
  // The next lines strip trailing slashes, keeping a lone "/", and then one trailing "/.", so
  // "/opt/vp/." becomes "/opt/vp".
  paths.AppDir = Absolute(tool ? tool.get() : ".");
  while (paths.AppDir.size() > 1 && paths.AppDir.back() == '/') paths.AppDir.pop_back();
  if (paths.AppDir.size() > 2 && paths.AppDir.compare(paths.AppDir.size() - 2, 2, "/.") == 0)
    paths.AppDir.resize(paths.AppDir.size() - 2);
  // The parent is everything before the last slash, so AppDir "/opt/vp/bin" gives "/opt/vp" and
  // the list "/opt/vp/" plus the list name. An AppDir of "/vp" gives an empty parent and a list at
  // the root.
  std::string parent = paths.AppDir.substr(0, paths.AppDir.rfind('/'));
  paths.ListPath = (parent.empty() ? "" : parent) + "/" + kPrinterListName;
  const char* source = std::getenv("VPrintFileSourceDir");
  // Only an absolute VPrintFileSourceDir is taken; a relative or empty value falls back to the
  // working directory.
  paths.CallerDir = source && source[0] == '/' ? source : WorkingDirectory();
  return paths;
}

std::string CallerPath(const AdminPaths& paths, const std::string& typed) {
  if (!typed.empty() && typed.front() == '/') return typed;
  return paths.CallerDir + "/" + typed;
}

EntryWords ParseEntryWords(const std::string& text) {
  EntryWords entry;
  std::vector<std::string> words;
  for (std::string_view word : SplitWords(text, " \t\r\n")) words.emplace_back(word);
  entry.WordCount = words.size();
  // A missing position reads as "", so an entry with fewer than four words still fills every
  // field; WordCount tells callers how many words were real.
  auto at = [&](size_t i) { return i < words.size() ? words[i] : std::string(); };
  entry.Queue = at(0);
  entry.Printer = at(1);
  // A printer word "lp1,spoolA" gives PrinterName "lp1" and SpoolName "spoolA"; without a comma
  // both are the whole word.
  size_t comma = entry.Printer.find(',');
  entry.PrinterName = entry.Printer.substr(0, comma);
  entry.SpoolName = comma == std::string::npos ? entry.Printer : entry.Printer.substr(comma + 1);
  entry.PpdFile = at(2);
  entry.ConnType = at(3);
  for (size_t i = 4; i < words.size(); ++i) entry.Options.push_back(words[i]);
  return entry;
}

int QueuedJobs(const std::string& spoolDir) {
  // A directory that cannot be opened counts as holding no jobs; the unique_ptr closes it on every
  // return.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(spoolDir.c_str()), closedir);
  if (!dir) return 0;
  int count = 0;
  while (const dirent* entry = readdir(dir.get()))
    if (entry->d_name[0] == 'C') ++count;
  return count;
}

}  // namespace vprint
