// The emulator's TCP job service. It speaks the printer's job connection:
// whatever bytes a client sends are stored unchanged in DIR/job-N (N counts
// accepted connections from 1), and once the data has stopped arriving the
// configured back-channel replies go back on the same connection. Clients
// are not trusted for anything: the bytes are only stored and counted.
#pragma once

#include <poll.h>

#include <chrono>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/uniquefd.hpp"
#include "tools/emulator_log.hpp"
#include "tools/emulator_options.hpp"

namespace vprint::emulator {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// Data that has stopped arriving for this long is logged as "received".
inline constexpr std::chrono::milliseconds kReceivedPause{50};
// The line a chatty printer (--chatty-ms) keeps sending while connected.
inline constexpr char kChattyLine[] = "%%[ status: printing ]%%\r\n";
// Read size of a slow printer (--read-delay-ms), and its receive buffer.
inline constexpr size_t kSlowReadSize = 512;
inline constexpr int kSlowReceiveBuffer = 4096;

// The printable text that --reply-bytes sends: byte i is 'a' + i % 26.
std::string GeneratedReply(long size);

struct JobConnection {
  int number = 0;
  UniqueFd socket;
  UniqueFd file;  // DIR/job-N
  long received = 0;
  long logged = -1;      // total shown by the last "received" line
  TimePoint lastData;    // when bytes last arrived (connect time at first)
  TimePoint nextRead;    // a slow printer reads again from here on
  bool drained = false;  // the last look found nothing to read
  bool repliesQueued = false;
  bool clientEnded = false;  // the client half-closed: the replies go out, then the close
  TimePoint nextChat;        // a chatty printer's next status line is due
  TimePoint answerAt;        // after the client's end: when the replies and the close are due
  std::deque<std::string> outgoing;  // reply pieces not yet fully sent
  size_t outOffset = 0;              // bytes of outgoing.front() already sent
  bool done = false;
  // This connection's faults (from the options or drawn at random):
  long closeAfter = kNoLimit;        // close once this many bytes arrived
  long stallAfter = kNoLimit;        // stop reading once this many bytes arrived
  std::vector<std::string> replies;  // back-channel texts
  long replyBytes = 0;               // generated reply text
  int readDelayMs = 0;               // slow printer: pause between reads of kSlowReadSize
  bool halfClose = false;            // the printer shuts its sending side at the connect
  const char* fault = nullptr;       // the name of a fault drawn at random, or null
  bool stalled() const { return stallAfter != kNoLimit && received >= stallAfter; }
};

class JobServer {
 public:
  JobServer(const EmulatorOptions& options, EventLog& log) : options_(options), log_(log) {}
  // Binds the listener without listening yet: connections are refused.
  bool Open(std::string& error);
  bool Listen(std::string& error);
  bool listening() const { return listening_; }
  int port() const { return port_; }

  // Appends the listener and every connection to the poll set, and
  // OnPoll acts on what poll reported for them (same order, same tick).
  void AddPollFds(std::vector<pollfd>& fds, TimePoint now) const;
  void OnPoll(const std::vector<pollfd>& fds, size_t first, TimePoint now);
  // Ends every open connection (the emulator is stopping).
  void CloseAll();

 private:
  void AcceptAll(TimePoint now);
  void Step(JobConnection& job, const pollfd& polled, TimePoint now);
  void ReadAvailable(JobConnection& job, TimePoint now);
  void CheckQuiet(JobConnection& job, TimePoint now);
  void QueueReplies(JobConnection& job);
  void SendOutgoing(JobConnection& job);
  void Chat(JobConnection& job, TimePoint now);
  void OnClientEnd(JobConnection& job, TimePoint now);
  void AnswerClientEnd(JobConnection& job);
  void LogReceived(JobConnection& job);
  void Finish(JobConnection& job);
  bool ReachedCloseLimit(const JobConnection& job) const;
  bool HasReplyPhase(const JobConnection& job) const;
  // Gives a new connection its faults; false when it is to be reset at once.
  bool ChooseFaults(JobConnection& job);

  const EmulatorOptions& options_;
  EventLog& log_;
  UniqueFd listener_;
  int port_ = 0;
  bool listening_ = false;
  int accepted_ = 0;  // job numbers handed out
  int refused_ = 0;   // connections reset because of --refuse
  std::vector<std::unique_ptr<JobConnection>> jobs_;
  std::vector<char> readBuffer_ = std::vector<char>(65536);
  std::mt19937 random_;  // draws the faults of --random-faults
};

}  // namespace vprint::emulator
