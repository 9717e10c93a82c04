/*
 * Keeps held-job markers and the per-queue hold limit file. A marker is one line
 * "<attempts>\t<escaped reason>". HoldJob writes it through ReplaceOwnFile and IsHeld reads it
 * back through ReadOwnFile, so only a marker from a trusted owner counts. ReleaseJob removes a
 * marker only after IsHeld accepts it. The limit file holds lines "queue count":
 * HoldAfterAttemptsIn scans them all, and SetHoldAfterAttempts rewrites the file with the queue's
 * line moved to the end. ParseCount guards every count that is read or written.
 */
#include "spool/hold.hpp"

#include <unistd.h>

#include <string_view>

#include "common/token.hpp"
#include "spool/history.hpp"
#include "spool/ownfile.hpp"
#include "spool/printers.hpp"
#include "spool/spoolfile.hpp"

namespace vprint {

namespace {

constexpr size_t kMarkerReadMax = 8192;
constexpr size_t kSettingsReadMax = 256 * 1024;
constexpr mode_t kMarkerMode = 0644;
constexpr mode_t kSettingsMode = 0644;

// A count of 1 to kMostHoldAfterAttempts, else 0.
int ParseCount(std::string_view text) {
  // At most four digits, so the value stays below 10000 and cannot overflow before the range
  // check: "0003" gives 3, while "10000" gives 0.
  if (text.empty() || text.size() > 4) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= kMostHoldAfterAttempts ? value : 0;
}

// The first two words of a settings line.
std::pair<std::string_view, std::string_view> LineWords(std::string_view line) {
  std::vector<std::string_view> words = SplitWords(line, " \t\r");
  // A line of one word gives an empty count, which ParseCount turns into 0, so that line is
  // ignored.
  if (words.size() < 2) return {words.empty() ? std::string_view() : words[0], {}};
  return {words[0], words[1]};
}

template <class Visit>
void ForEachLine(std::string_view text, Visit visit) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    visit(text.substr(0, end));
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::string HeldMarkerPath(const std::string& printerDir, const std::string& ctrlName) {
  return printerDir + "/" + kHeldMarkerPrefix + ctrlName;
}

bool IsHeld(const std::string& printerDir, const std::string& ctrlName, HoldInfo* out) {
  std::string text;
  if (!ReadOwnFile(HeldMarkerPath(printerDir, ctrlName), kMarkerReadMax, text)) return false;
  if (out) {
    std::string_view line = std::string_view(text).substr(0, text.find('\n'));
    size_t tab = line.find('\t');
    // Without a TAB the whole first line is taken as the count, and the reason stays empty.
    out->attempts = ParseCount(line.substr(0, tab));
    out->reason = tab == std::string_view::npos ? "" : UnescapeHistoryField(line.substr(tab + 1));
  }
  return true;
}

bool HoldJob(const std::string& printerDir, const std::string& ctrlName, int attempts,
             const std::string& reason) {
  std::string line = std::to_string(attempts) + "\t" + EscapeHistoryField(reason) + "\n";
  return ReplaceOwnFile(HeldMarkerPath(printerDir, ctrlName), line, kMarkerMode);
}

bool ReleaseJob(const std::string& printerDir, const std::string& ctrlName) {
  // An untrusted marker fails here, so a marker planted by another user is not removed and the
  // call returns false.
  if (!IsHeld(printerDir, ctrlName)) return false;
  return RemoveSpoolFile(HeldMarkerPath(printerDir, ctrlName));
}

std::string HeldStatusText(const HoldInfo& info) {
  std::string reason = info.reason;
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  return "held after " + std::to_string(info.attempts) + " failed attempts" +
         (reason.empty() ? "" : ": " + reason);
}

std::string HoldAfterPath(const std::string& listPath) {
  size_t slash = listPath.rfind('/');
  return (slash == std::string::npos ? std::string() : listPath.substr(0, slash + 1)) + kHoldAfterFileName;
}

int HoldAfterAttemptsIn(const std::string& path, const std::string& queue) {
  std::string text;
  if (!ReadSpoolFile(path, kSettingsReadMax, text)) return kDefaultHoldAfterAttempts;
  int found = kDefaultHoldAfterAttempts;
  ForEachLine(text, [&](std::string_view line) {
    auto [name, count] = LineWords(line);
    // Every valid line of the queue replaces the count found so far, so the last valid line wins.
    if (name == queue && ParseCount(count) > 0) found = ParseCount(count);
  });
  return found;
}

int HoldAfterAttempts(const char* queue) {
  return HoldAfterAttemptsIn(HoldAfterPath(PrinterListPath()), queue ? queue : "");
}

bool SetHoldAfterAttempts(const std::string& path, const std::string& queue, int count) {
  // The count is checked by passing its decimal text through ParseCount: 0, 1001 and -5 all give
  // 0. A queue word containing white space would split into two words when read back.
  if (ParseCount(std::to_string(count)) == 0 || queue.empty() ||
      queue.find_first_of(" \t\r\n") != std::string::npos)
    return false;
  std::string text;
  // The read's result is not checked, so a missing file does not stop the queue's line from being
  // written.
  ReadSpoolFile(path, kSettingsReadMax, text);
  std::string kept;
  ForEachLine(text, [&](std::string_view line) {
    // Blank lines and every earlier line of this queue are dropped, leaving exactly one line for
    // this queue after the write.
    if (!line.empty() && LineWords(line).first != queue) (kept += line) += '\n';
  });
  kept += queue + " " + std::to_string(count) + "\n";
  return ReplaceOwnFile(path, kept, kSettingsMode);
}

}  // namespace vprint
