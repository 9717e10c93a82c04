/*
 * Keeps each printer's job history as one tab-separated line per finished job, rotated into a
 * single old copy once the file reaches kHistoryRotateBytes. FormatHistoryLine and
 * ParseHistoryLine are inverses. Text fields are cut and escaped so tabs and line ends never
 * appear inside a field, and times and counts are plain decimal. Readers load both files and skip
 * malformed or unfinished lines. They walk entries newest first, the current file before the old
 * one, so ReadHistory and FindHistory stop as soon as they have what they need.
 */
#include "spool/history.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/files.hpp"
#include "spool/ownfile.hpp"

namespace vprint {

namespace {

constexpr size_t kFieldCount = 12;
constexpr size_t kFieldCountWithoutNanos = 11;  // lines written before queued_ns existed
constexpr long kNanosPerSecond = 1000000000;
// Longest text kept per field, so one entry stays one short line.
constexpr size_t kShortFieldMax = 256;   // owner, job, title
constexpr size_t kLongFieldMax = 2048;   // reason, replies
// A reader takes at most this much of each file (the history rotates at a
// quarter of it; the rest is room for a file that grew past the limit).
constexpr size_t kReadMax = 4 * kHistoryRotateBytes;

std::string Cut(std::string_view text, size_t max) {
  return std::string(text.substr(0, std::min(text.size(), max)));
}

std::string TimeField(time_t value) {
  // Negative times are written as 0, since ParseNumber accepts no sign.
  return std::to_string(value < 0 ? 0 : static_cast<long long>(value));
}

bool ParseNumber(std::string_view text, unsigned long long& value) {
  // Rejects empty text, more than 20 characters and any non-digit, so signs and spaces fail.
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    size_t tab = line.find('\t');
    // Always yields at least one field: "a\tb\t" gives "a", "b" and "".
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// The entries of one history file, oldest first.
std::vector<HistoryEntry> ReadEntries(const std::string& path) {
  std::vector<HistoryEntry> entries;
  std::string text;
  if (!ReadOwnFile(path, kReadMax, text)) return entries;
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    if (end == std::string_view::npos) break;  // a line still being written
    // A line that does not parse is skipped and does not stop the rest.
    if (auto entry = ParseHistoryLine(rest.substr(0, end))) entries.push_back(std::move(*entry));
    rest.remove_prefix(end + 1);
  }
  return entries;
}

// Newest first over the history and then its old copy; visit returns false
// to stop.
template <class Visit>
void ForEachNewestFirst(const std::string& printerDir, Visit visit) {
  for (const char* name : {kHistoryFileName, kHistoryOldFileName}) {
    std::vector<HistoryEntry> entries = ReadEntries(printerDir + "/" + name);
    // Reverse order within a file; the old copy is read only after every entry of the current file
    // has been visited.
    for (auto at = entries.rbegin(); at != entries.rend(); ++at)
      if (!visit(std::move(*at))) return;
  }
}

}  // namespace

std::string EscapeHistoryField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeHistoryField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    if (next == 't') {
      out += '\t';
    } else if (next == 'n') {
      out += '\n';
    } else if (next == 'x' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += next;  // "\\" and any unknown escape: the byte itself
    }
  }
  return out;
}

std::string FormatHistoryLine(const HistoryEntry& entry) {
  // Texts are cut before escaping, so an escaped field can grow up to four times its cut length.
  const std::string fields[kFieldCount] = {
      TimeField(entry.queued),
      TimeField(entry.firstAttempt),
      TimeField(entry.finished),
      EscapeHistoryField(Cut(entry.owner, kShortFieldMax)),
      EscapeHistoryField(Cut(entry.job, kShortFieldMax)),
      EscapeHistoryField(Cut(entry.title, kShortFieldMax)),
      std::to_string(entry.bytes),
      std::to_string(std::max(0, entry.attempts)),
      EscapeHistoryField(Cut(entry.outcome, kShortFieldMax)),
      EscapeHistoryField(Cut(entry.reason, kLongFieldMax)),
      EscapeHistoryField(Cut(entry.replies, kLongFieldMax)),
      std::to_string(entry.queuedNanos >= 0 && entry.queuedNanos < kNanosPerSecond ? entry.queuedNanos : 0),
  };
  std::string line;
  for (const std::string& field : fields) {
    if (!line.empty()) line += '\t';
    line += field;
  }
  return line + '\n';
}

std::optional<HistoryEntry> ParseHistoryLine(std::string_view line) {
  std::vector<std::string_view> fields = SplitFields(line);
  // Eleven fields are accepted for lines written before queued_ns; such an entry keeps
  // HistoryEntry's default queuedNanos.
  if (fields.size() != kFieldCount && fields.size() != kFieldCountWithoutNanos) return std::nullopt;
  unsigned long long numbers[5];
  const size_t numberFields[5] = {0, 1, 2, 6, 7};
  for (size_t i = 0; i < 5; ++i)
    if (!ParseNumber(fields[numberFields[i]], numbers[i])) return std::nullopt;
  HistoryEntry entry;
  entry.queued = static_cast<time_t>(numbers[0]);
  entry.firstAttempt = static_cast<time_t>(numbers[1]);
  entry.finished = static_cast<time_t>(numbers[2]);
  entry.owner = UnescapeHistoryField(fields[3]);
  entry.job = UnescapeHistoryField(fields[4]);
  entry.title = UnescapeHistoryField(fields[5]);
  entry.bytes = numbers[3];
  // Capped at 2^30 so the count fits an int.
  entry.attempts = static_cast<int>(std::min<unsigned long long>(numbers[4], 1u << 30));
  entry.outcome = UnescapeHistoryField(fields[8]);
  entry.reason = UnescapeHistoryField(fields[9]);
  entry.replies = UnescapeHistoryField(fields[10]);
  unsigned long long nanos = 0;
  if (fields.size() == kFieldCount) {
    if (!ParseNumber(fields[11], nanos) || nanos >= kNanosPerSecond) return std::nullopt;
    entry.queuedNanos = static_cast<long>(nanos);
  }
  return entry;
}

bool AppendHistory(const std::string& printerDir, const HistoryEntry& entry) {
  const std::string path = printerDir + "/" + kHistoryFileName;
  UniqueFd fd = OpenOwnAppendFile(path, kHistoryFileMode);
  if (!fd.valid()) return false;
  struct stat info;
  // The size comes from the opened descriptor, so the check and the write concern the same file.
  if (fstat(fd.get(), &info) == 0 && static_cast<size_t>(info.st_size) >= kHistoryRotateBytes) {
    // The full file becomes the old copy; whatever was there is replaced.
    const std::string old = printerDir + "/" + kHistoryOldFileName;
    // If the rename fails the full file is deleted, so the history cannot grow without bound.
    if (rename(path.c_str(), old.c_str()) != 0) unlink(path.c_str());
    fd = OpenOwnAppendFile(path, kHistoryFileMode);
    if (!fd.valid()) return false;
  }
  const std::string line = FormatHistoryLine(entry);
  // Success needs the whole line written and the close to succeed.
  return WriteFully(fd.get(), line.data(), line.size()) && fd.Close();
}

std::vector<HistoryEntry> ReadHistory(const std::string& printerDir, size_t maxEntries) {
  std::vector<HistoryEntry> latest;
  if (maxEntries == 0) return latest;
  ForEachNewestFirst(printerDir, [&](HistoryEntry entry) {
    latest.push_back(std::move(entry));
    // Returns false once maxEntries are collected, which ends the walk; the zero case is therefore
    // handled before it.
    return latest.size() < maxEntries;
  });
  return latest;
}

std::optional<HistoryEntry> FindHistory(const std::string& printerDir, const std::string& job,
                                        time_t queuedNotBefore) {
  // With zero nanoseconds, any entry queued in that second or later qualifies.
  return FindHistory(printerDir, job, timespec{queuedNotBefore, 0});
}

std::optional<HistoryEntry> FindHistory(const std::string& printerDir, const std::string& job,
                                        const timespec& queuedNotBefore) {
  std::optional<HistoryEntry> found;
  ForEachNewestFirst(printerDir, [&](HistoryEntry entry) {
    // An entry without nanoseconds is as fine as its second.
    const bool early = entry.queued < queuedNotBefore.tv_sec ||
                       (entry.queued == queuedNotBefore.tv_sec && entry.queuedNanos >= 0 &&
                        entry.queuedNanos < queuedNotBefore.tv_nsec);
    // With queuedNotBefore {100, 500}, an entry queued at {100, 400} is early and skipped, while
    // one at {100, 600} or {101, 0} matches; the first match, the newest, is returned.
    if (entry.job != job || early) return true;
    found = std::move(entry);
    return false;
  });
  return found;
}

}  // namespace vprint
