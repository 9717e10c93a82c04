/*
 * Reads the printer list through the suite's own line reader and either prints a table of queues
 * (ListQueues) or reports what the suite would misread (CheckList). Each entry is split into words
 * by ParseEntryWords; entries of fewer than four words are skipped by the list and reported by the
 * check. CheckList sends each entry through CheckEntry, which checks line length, word count and
 * duplicates, then CheckWords for words that are misread and CheckFiles for the PPD file, spool
 * directory and device. A Report prints each problem as "list:line: text" and counts them, and the
 * count decides the exit status.
 */
#include "admin/vpadmincheck.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "admin/listfile.hpp"
#include "admin/vpadmin.hpp"
#include "common/textfile.hpp"
#include "common/token.hpp"
#include "ppd/ppd.hpp"
#include "spool/listwords.hpp"
#include "spool/printers.hpp"
#include "spool/spoolfile.hpp"
#include "spool/statusfile.hpp"
#include "spool/visibletext.hpp"

namespace vprint {

namespace {

// One entry as the suite's reader hands it over, with the physical line it
// starts on.
struct ReadEntry {
  int Line = 0;
  std::string Text;
  bool Cut = false;  // the physical line was longer than the reader takes at once
};

std::vector<ReadEntry> ReadAsTheSuiteDoes(const std::string& path, bool* opened) {
  std::vector<ReadEntry> entries;
  *opened = OpenInputFile(path.c_str(), 0) != 0;
  int line = 1;
  while (*opened && GetFileLine()) {
    std::string text = LineBuf;
    // An empty piece also counts as cut, since it has no line feed.
    bool cut = text.empty() || text.back() != '\n';
    entries.push_back({line, text, cut});
    for (char c : text) line += c == '\n';
  }
  // Only a final piece without a line feed is not a cut; it is just the file's unterminated last
  // line.
  if (!entries.empty() && entries.back().Cut) entries.back().Cut = false;  // the last line, unterminated
  return entries;
}

// A status text on one line: its lines joined by "/", control characters
// made visible as everywhere a spool text is shown.
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Example: "Offline\nPaper out\n" loses its trailing line feed and becomes "Offline/Paper out".
  for (char& c : text)
    if (c == '\n') c = '/';
  return VisibleText(text);
}

// A planted link or FIFO shows as no status.
std::string StatusText(const std::string& spoolDir) {
  const std::string text = ReadShownStatusText(spoolDir);
  // An empty text, including one not shown, prints as "-", so the table column is never blank.
  return text.empty() ? "-" : OneLine(text);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string JoinOptions(const std::vector<std::string>& options) {
  std::string joined;
  // {"Default","Raw"} gives "Default,Raw"; no options gives "-".
  for (const std::string& option : options) joined += (joined.empty() ? "" : ",") + option;
  return joined.empty() ? "-" : joined;
}

// Collects the problems of one run of check.
class Report {
 public:
  explicit Report(std::string list) : list_(std::move(list)) {}
  // Problems go to standard output, prefixed by the list path and the entry's starting line.
  void Problem(int line, const std::string& text) {
    std::printf("%s:%d: %s\n", list_.c_str(), line, text.c_str());
    ++count_;
  }
  int count() const { return count_; }

 private:
  std::string list_;
  int count_ = 0;
};

// Only called by CheckEntry for entries of four or more words.
void CheckWords(Report& report, const ReadEntry& entry, const EntryWords& words) {
  if (words.Queue.front() == '#')
    report.Problem(entry.Line, "there are no comment lines: \"" + words.Queue + "\" is read as a queue name");
  if (LookUpConnType(words.ConnType.c_str()) == ConnKind::kUnknown)
    report.Problem(entry.Line,
                   "unknown connection type \"" + words.ConnType + "\" (" + ConnectionWordsText() + ")");
  for (const std::string& option : words.Options)
    if (FindToken(option.c_str(), PrinterOptionWords) == 0)
      report.Problem(entry.Line, "unknown option word \"" + option + "\" is ignored");
  for (const std::string& word : {words.Printer, words.PpdFile})
    if (!word.empty() && word.back() == '\\')
      report.Problem(entry.Line, "the word \"" + word + "\" keeps its continuation backslash");
  // The search runs on the raw line, so any word starting with "Default" after a blank matches;
  // only an option word equal to kOptionDefault accounts for it.
  size_t at = entry.Text.find(" Default");
  bool optionDefault = false;
  for (const std::string& option : words.Options) optionDefault |= option == kOptionDefault;
  if (at != std::string::npos && !optionDefault)
    report.Problem(entry.Line, "\" Default\" inside another word marks this queue as the default");
}

void CheckFiles(Report& report, const ReadEntry& entry, const EntryWords& words) {
  struct stat info {};
  // stat comes first so that a missing file and one that does not load are reported apart.
  if (stat(words.PpdFile.c_str(), &info) != 0) {
    report.Problem(entry.Line, "PPD file " + words.PpdFile + " is missing");
  } else if (LoadPpdFile(words.PpdFile.c_str()) != kPpdLoaded) {
    report.Problem(entry.Line, "PPD file " + words.PpdFile + " does not load");
  }
  PoolStr spool = SpoolPathOf(words.PpdFile.c_str(), words.SpoolName.c_str());
  if (!IsDirectory(spool.get()))
    report.Problem(entry.Line, std::string("spool directory ") + spool.get() + " is missing");
  // Only a DIRECT connection names a device path that can be looked up.
  if (words.ConnType == "DIRECT" && stat(words.PrinterName.c_str(), &info) != 0)
    report.Problem(entry.Line, "device " + words.PrinterName + " is missing");
}

void CheckEntry(Report& report, const ReadEntry& entry, std::set<std::string>& queues) {
  // A cut entry is reported but still parsed, and its remainder arrives as the next entry.
  if (entry.Cut)
    report.Problem(entry.Line, "line longer than 510 characters: the rest is read as another entry");
  EntryWords words = ParseEntryWords(entry.Text);
  // An entry with no words is passed over without a report.
  if (words.WordCount == 0) return;
  if (words.WordCount < 4) {
    report.Problem(entry.Line,
                   "fewer than four words: rejected (\"invalid printer configuration file entry\")");
    return;
  }
  // The set is shared across all entries; a repeat is reported and still checked.
  if (!queues.insert(words.Queue).second)
    report.Problem(entry.Line, "queue " + words.Queue + " appears again: lookups take the first line");
  CheckWords(report, entry, words);
  CheckFiles(report, entry, words);
}

}  // namespace

int ListQueues(const AdminPaths& paths) {
  bool opened = false;
  std::vector<ReadEntry> entries = ReadAsTheSuiteDoes(paths.ListPath, &opened);
  if (!opened)
    return std::fprintf(stderr, "vpadmin: cannot read %s\n", paths.ListPath.c_str()), kVpadminFailed;
  std::printf("%-12s %-24s %-9s %-5s %-28s %s\n", "QUEUE", "DESTINATION", "TYPE", "JOBS", "OPTIONS",
              "PPD / STATUS");
  for (const ReadEntry& entry : entries) {
    EntryWords words = ParseEntryWords(entry.Text);
    // Short entries are left out without a word; CheckList reports them.
    if (words.WordCount < 4) continue;
    PoolStr spool = SpoolPathOf(words.PpdFile.c_str(), words.SpoolName.c_str());
    std::printf("%-12s %-24s %-9s %-5d %-28s %s  status: %s\n", words.Queue.c_str(),
                words.PrinterName.c_str(), words.ConnType.c_str(), QueuedJobs(spool.get()),
                JoinOptions(words.Options).c_str(), words.PpdFile.c_str(), StatusText(spool.get()).c_str());
  }
  return kVpadminOk;
}

int CheckList(const AdminPaths& paths) {
  bool opened = false;
  std::vector<ReadEntry> entries = ReadAsTheSuiteDoes(paths.ListPath, &opened);
  // Unlike ListQueues, this failure goes to standard output with the report.
  if (!opened) return std::printf("%s: cannot be read\n", paths.ListPath.c_str()), kVpadminFailed;
  Report report(paths.ListPath);
  std::set<std::string> queues;
  int defaults = 0;
  for (const ReadEntry& entry : entries) {
    CheckEntry(report, entry, queues);
    // The raw-line search counts entries of any length; only the second match is reported, and a
    // third or later is not reported again.
    if (entry.Text.find(" Default") != std::string::npos && ++defaults == 2)
      report.Problem(entry.Line, "a second default queue: which one is used depends on the queue asked for");
  }
  // The count is of distinct queue names, so short, empty and repeated entries are not in it.
  std::printf("%zu entries, %d problems\n", queues.size(), report.count());
  return report.count() == 0 ? kVpadminOk : kVpadminFailed;
}

}  // namespace vprint
