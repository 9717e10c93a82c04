/*
 * Tells where a queued job stands by checking its files in order. A job whose control file still
 * exists is held if it has a hold marker, sending if the status text names its data file, and
 * queued otherwise. A job without a control file takes its state from its history entry. Every
 * message from the daemon's files passes through MessageText.
 */
#include "ipp/suitejob.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "spool/history.hpp"
#include "spool/hold.hpp"
#include "spool/statusfile.hpp"

namespace vprint {

namespace {

constexpr size_t kMaxMessage = 255;

bool Exists(const std::string& path) {
  // lstat counts a symbolic link as present without following it.
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::string MessageText(const std::string& text) {
  std::string message;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    const char shown = u < 0x20 || u == 0x7f ? ' ' : c;
    // Leading blanks and repeated blanks are skipped, so "a\t\tb" becomes "a b".
    if (shown == ' ' && (message.empty() || message.back() == ' ')) continue;
    message += shown;
  }
  while (!message.empty() && message.back() == ' ') message.pop_back();
  if (message.size() > kMaxMessage) {
    message.resize(kMaxMessage);
    // After the cut to 255 bytes, trailing UTF-8 continuation bytes and then their lead byte are
    // dropped, so the message never ends inside a character.
    while (!message.empty() && (static_cast<unsigned char>(message.back()) & 0xC0) == 0x80)
      message.pop_back();
    if (!message.empty() && static_cast<unsigned char>(message.back()) >= 0xC0) message.pop_back();
  }
  return message;
}

SuiteJobView LookAtSuiteJob(const std::string& spoolDir, const std::string& jobName, time_t queuedAt) {
  // Whole seconds become a timespec with zero nanoseconds.
  return LookAtSuiteJob(spoolDir, jobName, timespec{queuedAt, 0});
}

SuiteJobView LookAtSuiteJob(const std::string& spoolDir, const std::string& jobName,
                            const timespec& queuedAt) {
  const std::string control = "C" + jobName;
  if (Exists(spoolDir + "/" + control)) {
    HoldInfo hold;
    if (IsHeld(spoolDir, control, &hold))
      return {SuiteJobState::Held, MessageText("held after " + std::to_string(hold.attempts) +
                                               " failed attempts: " + hold.reason)};
    const std::string status = ReadStatusText(spoolDir);
    // The status text mentions the job's data file, "D" followed by the job name, only while a
    // sender is handling the job.
    if (status.find("D" + jobName) != std::string::npos) return {SuiteJobState::Sending, MessageText(status)};
    return {SuiteJobState::Queued, "queued as " + jobName};
  }
  const std::optional<HistoryEntry> entry = FindHistory(spoolDir, jobName, queuedAt);
  // This state can be brief, because the history line may be written just after the control file
  // goes.
  if (!entry) return {SuiteJobState::Unrecorded, "the job " + jobName + " left the queue"};
  if (entry->outcome == kOutcomeDelivered)
    return {SuiteJobState::Delivered, MessageText(entry->replies.empty() ? "delivered" : entry->replies)};
  if (entry->outcome == kOutcomeHeld)
    return {SuiteJobState::Held, MessageText("held after " + std::to_string(entry->attempts) +
                                             " failed attempts: " + entry->reason)};
  // Any outcome other than delivered or held is reported as failed.
  return {SuiteJobState::Failed, MessageText(entry->outcome + ": " + entry->reason)};
}

}  // namespace vprint
