// The job history of a printer: one line per job that left its queue.
//
// File "<printerDir>/.history", moved to ".history.1" (one old copy) when it
// grows past kHistoryRotateBytes. Only the daemon writes it. The printer
// directory is writable by every user, so the file is opened without
// following links and used only as a regular file with one link that
// belongs to the daemon's user; a file planted under the name is moved
// aside and a fresh one created exclusively. Readers believe only a history
// owned by root or by themselves, so a planted file never tells anyone a
// job's outcome.
//
// A line holds twelve fields separated by one TAB:
//   queued first_attempt finished owner job title bytes attempts outcome reason replies queued_ns
// Times are seconds since the epoch ("0" when unknown); queued_ns is the
// nanoseconds of the queued second (the control file's change time), so a
// reader tells apart two jobs of one name queued within the same second.
// It comes last so that readers of the first eleven fields are unaffected;
// lines without it (written before it existed) are read too. job is the job name
// "<n>.<base>"; outcome is delivered, held, removed or invalid. Text fields
// escape backslash, TAB, line feed and every other control byte as "\\",
// "\t", "\n" and "\xHH", so one line is always one entry.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vprint {

inline constexpr char kHistoryFileName[] = ".history";
inline constexpr char kHistoryOldFileName[] = ".history.1";
inline constexpr size_t kHistoryRotateBytes = 256 * 1024;
inline constexpr mode_t kHistoryFileMode = 0644;

// Outcomes of a job that left the queue.
inline constexpr char kOutcomeDelivered[] = "delivered";
inline constexpr char kOutcomeHeld[] = "held";
inline constexpr char kOutcomeRemoved[] = "removed";
inline constexpr char kOutcomeInvalid[] = "invalid";

struct HistoryEntry {
  time_t queued = 0;        // the control file was put in place
  time_t firstAttempt = 0;  // the first sender started
  time_t finished = 0;      // the job left the queue
  std::string owner;        // the control file's owner word
  std::string job;          // "<n>.<base>"
  std::string title;        // the job's title, "" when not recorded
  uint64_t bytes = 0;       // size of the data file
  int attempts = 0;         // sender runs, the last one included
  std::string outcome;      // one of the outcomes above
  std::string reason;       // the last failure or removal reason, "" when none
  std::string replies;      // what the printer answered, "" when nothing
  long queuedNanos = -1;    // nanoseconds of the queued second, -1 when not recorded
};

// One field made safe for a TAB-separated line, and back.
std::string EscapeHistoryField(std::string_view text);
std::string UnescapeHistoryField(std::string_view text);

// The entry as one line (with its line feed); long text fields are cut so a
// line stays short.
std::string FormatHistoryLine(const HistoryEntry& entry);
// A line (without its line feed) back into an entry; nothing for a line
// that does not have the eleven fields.
std::optional<HistoryEntry> ParseHistoryLine(std::string_view line);

// Appends one entry to the printer's history, rotating it first when it is
// full. False when the history cannot be written.
bool AppendHistory(const std::string& printerDir, const HistoryEntry& entry);
// The latest entries of the history and its old copy, newest first, at most
// maxEntries.
std::vector<HistoryEntry> ReadHistory(const std::string& printerDir, size_t maxEntries);
// The newest entry of job whose queued time is queuedNotBefore or later.
std::optional<HistoryEntry> FindHistory(const std::string& printerDir, const std::string& job,
                                        time_t queuedNotBefore);
// The same to the nanosecond: a job of the same name queued earlier in the
// same second is not taken for it. Take queuedNotBefore from
// CLOCK_REALTIME_COARSE before the job is queued: file change times come
// from that clock, which can lag the fine one.
std::optional<HistoryEntry> FindHistory(const std::string& printerDir, const std::string& job,
                                        const timespec& queuedNotBefore);

}  // namespace vprint
