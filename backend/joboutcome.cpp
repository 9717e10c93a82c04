#include "backend/joboutcome.hpp"

#include <cstdlib>
#include <vector>

#include "spool/spoolfile.hpp"

namespace vprint {

namespace {

constexpr size_t kHistoryReadMax = 1 << 20;  // a history file is rotated at 256 KiB
constexpr size_t kMarkerReadMax = 4096;
constexpr size_t kHistoryFields = 11;
constexpr char kHistoryName[] = "/.history";
constexpr char kHeldPrefix[] = "/.held.C";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The field's text with the history's escapes undone; an escape that is
// not one of them stays as it is.
std::string Unescape(std::string_view field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      text += field[i];
      continue;
    }
    const char kind = field[i + 1];
    if (kind == '\\' || kind == 't' || kind == 'n') {
      text += kind == 't' ? '\t' : kind == 'n' ? '\n' : '\\';
      ++i;
    } else if (kind == 'x' && i + 3 < field.size() && HexValue(field[i + 2]) >= 0 &&
               HexValue(field[i + 3]) >= 0) {
      text += static_cast<char>(HexValue(field[i + 2]) * 16 + HexValue(field[i + 3]));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// The newest matching line of one history file, none when it has none.
std::optional<JobOutcome> FindInFile(const std::string& path, const std::string& job, time_t notBefore) {
  std::string text;
  if (!ReadSpoolFile(path, kHistoryReadMax, text)) return std::nullopt;
  std::optional<JobOutcome> found;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string name;
    time_t queued = 0;
    auto entry = ParseHistoryLine(std::string_view(text).substr(start, end - start), &name, &queued);
    if (entry && name == job && (queued == 0 || queued >= notBefore)) found = std::move(entry);
    start = end + 1;
  }
  return found;
}

}  // namespace

std::optional<JobOutcome> ParseHistoryLine(std::string_view line, std::string* job, time_t* queued) {
  const std::vector<std::string_view> fields = SplitTabs(line);
  if (fields.size() < kHistoryFields) return std::nullopt;
  JobOutcome entry;
  *queued = static_cast<time_t>(std::atoll(std::string(fields[0]).c_str()));
  *job = Unescape(fields[4]);
  entry.attempts = std::atol(std::string(fields[7]).c_str());
  entry.outcome = Unescape(fields[8]);
  entry.reason = Unescape(fields[9]);
  entry.replies = Unescape(fields[10]);
  return entry;
}

std::optional<JobOutcome> FindJobOutcome(const std::string& printerDir, const std::string& job,
                                         time_t notBefore) {
  const std::string path = printerDir + kHistoryName;
  if (auto entry = FindInFile(path, job, notBefore)) return entry;
  return FindInFile(path + ".1", job, notBefore);
}

bool JobHeldBySuite(const std::string& printerDir, const std::string& job, JobOutcome* held) {
  std::string text;
  if (!ReadSpoolFile(printerDir + kHeldPrefix + job, kMarkerReadMax, text)) return false;
  const size_t tab = text.find('\t');
  held->outcome = "held";
  held->attempts = std::atol(text.substr(0, tab).c_str());
  held->reason = tab == std::string::npos ? "" : text.substr(tab + 1);
  while (!held->reason.empty() && held->reason.back() == '\n') held->reason.pop_back();
  return true;
}

}  // namespace vprint
