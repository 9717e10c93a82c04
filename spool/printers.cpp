// The printer list lookup: reads "M6zzprinters" (and "./.config" in filter
// mode) through the text reader and fills the current-printer state. Both
// files are the administrator's configuration and are trusted as such.
#include "spool/printers.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.hpp"
#include "common/paths.hpp"
#include "common/textfile.hpp"
#include "common/token.hpp"
#include "common/vprintbase.hpp"
#include "spool/listwords.hpp"
#include "spool/spool.hpp"

namespace vprint {

namespace {

// The state that every function here reads and fills; ResetPrinterState returns it to its
// defaults.
PrinterState gPrinter;  // the current printer of this process

constexpr char kWordSeparators[] = " \t\r\n";
constexpr int kToolPathMax = 256;  // getcwd: at most 255 characters

std::string_view FirstWord(std::string_view text) {
  auto words = SplitWords(text);
  return words.empty() ? std::string_view() : words.front();
}

// A pool copy of any length (SaveStr stops at 4,095 characters).
PoolStr PoolCopy(std::string_view text) {
  PoolStr copy(static_cast<char*>(GetMem(static_cast<int32_t>(text.size() + 1))));
  if (!copy) SysError("Unable to allocate memory");
  std::memcpy(copy.get(), text.data(), text.size());
  return copy;
}

[[noreturn]] void FailWith(const char* message) {
  std::fputs(message, stderr);
  // Exits with status 0, as GetConfig does when an entry is missing.
  std::exit(0);
}

void OpenPrinterList() {
  if (!OpenInputFile(PrinterListPath().c_str(), kLevelQuiet)) FailWith(kMsgCantOpenPrinterList);
}

// Filter mode: queue name and installation directory from "./.config".
void ReadDotConfig() {
  if (!OpenInputFile(kDotConfigPath, kLevelQuiet)) FailWith(kMsgCantOpenDotConfig);
  // An empty ./.config fails the same way as one that cannot be opened.
  if (!GetFileLine()) {
    CloseInputFile();
    FailWith(kMsgCantOpenDotConfig);
  }
  CloseInputFile();
  // Only the first line is used: its first word is the queue and its second the installation
  // directory; later words are ignored.
  auto words = SplitWords(LineBuf);
  if (words.size() < 2) FailWith(kMsgInvalidConfigEntry);
  gPrinter.pPrinterQueue = PoolCopy(words[0]);
  gPrinter.pToolPath = PoolCopy(words[1]);
}

void TakeWorkingDirectory() {
  char cwd[kToolPathMax];
  // When the directory name does not fit in 255 characters the tool path is left unset, and
  // PrinterListPath then starts at "/../".
  gPrinter.pToolPath = getcwd(cwd, sizeof cwd) ? PoolCopy(cwd) : PoolStr();
}

bool IsAskedQueue(std::string_view queue) {
  return gPrinter.pPrinterQueue && queue == gPrinter.pPrinterQueue.get();
}

// Notes a line marked Default; it also names the queue when none was asked for.
void NoteDefaultLine(std::string_view queue) {
  // The whole line is searched as text for a space followed by Default.
  if (!std::strstr(LineBuf, " Default")) return;
  gPrinter.pDefaultPrinterQueue = PoolCopy(queue);
  // With no queue asked for, the first Default line names it, and IsAskedQueue then matches on
  // that same line.
  if (!gPrinter.pPrinterQueue) gPrinter.pPrinterQueue = PoolCopy(queue);
}

void ReportMissingEntry() {
  if (gPrinter.pPrinterQueue)
    std::fprintf(stderr, kMsgNoConfigEntry, gPrinter.pPrinterQueue.get());
  else
    std::fputs(kMsgNoDefaultEntry, stderr);
}

}  // namespace

std::string PrinterListPath() {
  const char* tool = gPrinter.pToolPath ? gPrinter.pToolPath.get() : "";
  // For the tool path "/opt/vp/bin" this gives "/opt/vp/bin/../" followed by kPrinterListName.
  return std::string(tool) + "/../" + kPrinterListName;
}

bool ParsePrinterEntry(std::string_view line, PrinterEntry& entry) {
  auto words = SplitWords(line, kWordSeparators);
  // Lines of fewer than four words are not entries; words after the fourth are not stored.
  if (words.size() < 4) return false;
  std::string_view printer = words[1];
  size_t comma = printer.find(',');
  entry.queue = words[0];
  entry.printerName = printer.substr(0, comma);
  // The printer word splits at its first comma: "lp1,/dev/lp0" gives name "lp1" and path
  // "/dev/lp0"; without a comma, both are the whole word.
  entry.printerPath = comma == std::string_view::npos ? printer : printer.substr(comma + 1);
  entry.ppdFile = words[2];
  entry.connType = words[3];
  return true;
}

bool ReadPrinterEntries(const std::string& path, std::vector<PrinterEntry>& entries) {
  // The list is emptied even when the file cannot be opened, and lines that are not entries are
  // skipped.
  entries.clear();
  if (!OpenInputFile(path.c_str(), kLevelQuiet)) return false;
  while (GetFileLine()) {
    PrinterEntry entry;
    if (ParsePrinterEntry(LineBuf, entry)) entries.push_back(std::move(entry));
  }
  CloseInputFile();
  return true;
}

bool EntryServesDir(const PrinterEntry& entry, const std::string& printerDir) {
  // A directory matches either the spool directory named by the printer path or the one derived
  // from the PPD file.
  if (entry.printerPath.empty()) return false;
  if (printerDir == PrinterSpoolDir(entry.printerPath)) return true;
  PoolStr own = SpoolPathOf(entry.ppdFile.c_str(), entry.printerPath.c_str());
  return own && printerDir == own.get();
}

PrinterState& Printer() {
  return gPrinter;
}

void ResetPrinterState() {
  gPrinter = PrinterState{};
}

void SetToolPath(const char* path) {
  gPrinter.pToolPath = path ? PoolCopy(path) : PoolStr();
}

void SetPrinterQueue(const char* queue) {
  gPrinter.pPrinterQueue = queue ? PoolCopy(queue) : PoolStr();
}

int GetConfig(int mode) {
  // The asked queue is kept, so a queue set before the call is the one looked up; only the default
  // is found anew.
  gPrinter.pDefaultPrinterQueue.reset();
  if (mode & kConfigReadDotConfig)
    ReadDotConfig();
  else
    TakeWorkingDirectory();
  OpenPrinterList();
  bool found = false;
  // Reading stops once the asked entry is processed and a Default line has been seen, so later
  // lines are never looked at.
  while (!(found && gPrinter.pDefaultPrinterQueue) && GetFileLine()) {
    std::string queue(FirstWord(LineBuf));
    if (queue.empty()) continue;
    NoteDefaultLine(queue);
    if (IsAskedQueue(queue)) {
      ProcessConfigEntry();
      found = true;
    }
  }
  CloseInputFile();
  if (found) return 0;
  ReportMissingEntry();
  if (mode & kConfigReturnIfMissing) return 1;
  // Without kConfigReturnIfMissing, a missing entry ends the process with status 0 after the
  // message.
  std::exit(0);
}

int FindPrinter(const char* queue) {
  OpenPrinterList();
  while (GetFileLine()) {
    // A null queue matches no line, so the whole list is read and 0 is returned.
    if (queue && FirstWord(LineBuf) == queue) {
      ProcessConfigEntry();
      CloseInputFile();
      return 1;
    }
  }
  CloseInputFile();
  return 0;
}

QueueLookup FindQueueEntry(const char* queue) {
  if (!OpenInputFile(PrinterListPath().c_str(), kLevelQuiet)) return QueueLookup::kNoList;
  QueueLookup result = QueueLookup::kUnknown;
  while (queue && GetFileLine()) {
    if (FirstWord(LineBuf) != queue) continue;
    // Only the first line of the queue counts; a line with fewer than four words is reported as
    // incomplete and not processed.
    result = SplitWords(LineBuf).size() < 4 ? QueueLookup::kIncomplete : QueueLookup::kFound;
    if (result == QueueLookup::kFound) ProcessConfigEntry();
    break;
  }
  CloseInputFile();
  return result;
}

const char* QueueLookupMessage(QueueLookup result) {
  switch (result) {
    case QueueLookup::kNoList:
      return kMsgCantOpenPrinterList;
    case QueueLookup::kIncomplete:
      return kMsgInvalidConfigEntry;
    case QueueLookup::kUnknown:
      return kMsgUnknownPrinter;
    case QueueLookup::kFound:
      break;
  }
  return "";
}

void ProcessConfigEntry() {
  auto words = SplitWords(LineBuf);
  if (words.empty()) FailWith(kMsgInvalidConfigEntry);
  if (!gPrinter.pPrinterQueue) gPrinter.pPrinterQueue = PoolCopy(words[0]);
  // Options are applied before the word count is checked, so an incomplete line has already set
  // its options when FailWith exits.
  for (size_t i = 4; i < words.size(); ++i) SetPrinterOption(std::string(words[i]).c_str());
  if (words.size() < 4) FailWith(kMsgInvalidConfigEntry);
  std::string_view printer = words[1];
  size_t comma = printer.find(',');
  gPrinter.pPrinterName = PoolCopy(printer.substr(0, comma));
  gPrinter.pPrinterPath = PoolCopy(comma == std::string_view::npos ? printer : printer.substr(comma + 1));
  gPrinter.pPPDFile = PoolCopy(words[2]);
  gPrinter.pConnType = PoolCopy(words[3]);
}

void SetPrinterOption(const char* word) {
  // FindToken's position in PrinterOptionWords converts directly, since OptionWord lists the words
  // in the same order.
  switch (static_cast<OptionWord>(FindToken(word, PrinterOptionWords))) {
    case OptionWord::kNoGui:
      gPrinter.flUseGui = 0;
      break;
    case OptionWord::kBannerAtBeginning:
      gPrinter.flBannerPage = 1;
      gPrinter.flBegBannerPage = 1;
      break;
    case OptionWord::kBannerAtEnd:
      gPrinter.flBannerPage = 1;
      gPrinter.flEndBannerPage = 1;
      break;
    default:  // Tray2, Tty and Default change no switch; other words are ignored
      break;
  }
}

PoolStr GetQueueList() {
  OpenPrinterList();
  std::string list;
  while (GetFileLine()) {
    std::string_view queue = FirstWord(LineBuf);
    // Each queue gets a leading space: queues lp1 and lp2 give " lp1 lp2".
    if (!queue.empty()) list.append(" ").append(queue);
  }
  CloseInputFile();
  return list.empty() ? PoolStr() : PoolCopy(list);
}

PoolStr SpoolPathOf(const char* ppdFile, const char* spoolName) {
  std::string directory = StripFn(ppdFile);
  // A PPD directory named ppd is stepped over, so the product name comes from the directory above
  // it.
  if (std::string_view(StripPath(directory.c_str())) == "ppd") directory = StripFn(directory.c_str());
  std::string product = StripPath(directory.c_str());
  std::string path = SpoolRoot() + "/" + product;
  if (spoolName) path.append("/").append(spoolName);
  return PoolCopy(path);
}

PoolStr GetSpoolPath(const char* spoolName) {
  PoolStr path = SpoolPathOf(gPrinter.pPPDFile.get(), spoolName);
  // The path is also printed on standard output, as one line.
  std::printf("%s\n", path.get());
  return path;
}

}  // namespace vprint
