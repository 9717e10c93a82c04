/*
 * Prints the daemon's recorded history of finished jobs for one named queue or for every queue of
 * the printer list. ShowHistoryCommand chooses the queues; ShowQueueHistory looks each one up,
 * derives its spool directory and reads at most kHistoryShown entries. Each entry becomes a
 * summary line plus optional title, reason and printer lines, every text with its control
 * characters made visible.
 */
#include "admin/vphistory.hpp"

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "common/pool.hpp"
#include "common/token.hpp"
#include "spool/history.hpp"
#include "spool/printers.hpp"
#include "spool/visibletext.hpp"

namespace vprint {

namespace {

inline constexpr char kMsgHistoryHeading[] = "%s history (%s):\n";
inline constexpr char kMsgHistoryEmpty[] = "no entries\n";
inline constexpr char kMsgHistoryUnknown[] = "Error: %s: unknown Vantra printer\n";
inline constexpr char kMsgHistoryUsage[] = "The format is: vpq --history [printer_name]\n";

std::string When(time_t seconds) {
  // Zero or a negative time prints as "-".
  if (seconds <= 0) return "-";
  char text[32];
  struct tm local;
  localtime_r(&seconds, &local);
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The printer's text on lines of their own, indented, control characters
// made visible.
void ShowIndented(const char* label, const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == ' ')) rest.remove_suffix(1);
  if (rest.empty()) return;
  std::printf("    %s:\n", label);
  // Example: "ready\nok" prints "ready" and "ok" as two indented lines.
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::printf("      %s\n", VisibleText(rest.substr(0, end)).c_str());
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

void ShowEntry(const HistoryEntry& entry) {
  std::printf("%s  %-9s %-10s %s  %llu bytes  %d attempt%s  queued %s  first sent %s\n", When(entry.finished).c_str(),
              VisibleText(entry.outcome).c_str(), VisibleText(entry.owner).c_str(), VisibleText(entry.job).c_str(),
              static_cast<unsigned long long>(entry.bytes), entry.attempts, entry.attempts == 1 ? "" : "s",
              When(entry.queued).c_str(), When(entry.firstAttempt).c_str());
  if (!entry.title.empty()) std::printf("    title: %s\n", VisibleText(entry.title).c_str());
  ShowIndented("reason", entry.reason);
  ShowIndented("printer", entry.replies);
}

bool ShowQueueHistory(const char* queue) {
  // FindPrinter must succeed first: Printer() returns the state it found.
  if (!FindPrinter(queue)) return false;
  const PrinterState& printer = Printer();
  PoolStr spoolDir = SpoolPathOf(printer.pPPDFile.get(), printer.pPrinterPath.get());
  std::printf(kMsgHistoryHeading, VisibleText(queue).c_str(), VisibleText(spoolDir.get()).c_str());
  std::vector<HistoryEntry> entries = ReadHistory(spoolDir.get(), kHistoryShown);
  if (entries.empty()) std::fputs(kMsgHistoryEmpty, stdout);
  for (const HistoryEntry& entry : entries) ShowEntry(entry);
  return true;
}

}  // namespace

int ShowHistoryCommand(int argc, char** args) {
  if (argc > 1) {
    std::fputs(kMsgHistoryUsage, stderr);
    return 1;
  }
  if (argc == 1) {
    if (ShowQueueHistory(args[0])) return 0;
    std::fprintf(stderr, kMsgHistoryUnknown, VisibleText(args[0]).c_str());
    return 1;
  }
  PoolStr queues = GetQueueList();
  // Queues that are not found are skipped here without a message.
  for (std::string_view queue : SplitWords(queues ? queues.get() : "", " ")) {
    std::string name(queue);
    ShowQueueHistory(name.c_str());
  }
  return 0;
}

}  // namespace vprint
