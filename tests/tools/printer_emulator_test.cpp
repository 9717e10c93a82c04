// Drives the built printer emulator as a process with small UDP and TCP
// clients, and checks what it answers, stores and logs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <sstream>
#include <thread>
#include <chrono>

#include "tests/support/testsupport.hpp"
#include "tools/emulator_jobs.hpp"
#include "tools/emulator_options.hpp"
#include "tools/emulator_status.hpp"
#include "common/uniquefd.hpp"

namespace vprint::emulator {
namespace {

using test::ReadFile;
using test::WaitFor;

// The length is given explicitly because the literal holds embedded NUL bytes; built from the
// pointer alone, the string would stop at the first NUL and be only 2 bytes long.
const std::string kRequest("\x40\x01\0\0\0\0\0\0\0\0", 10);
const std::string kFlushing = "%%[ Flushing: rest of job (to end-of-file) will be ignored ]%%";

// Splits on '\n' with getline, so a trailing newline adds no empty last element, and empty text
// gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One emulator on free loopback ports, in its own directory.
class Emulator {
 public:
  // Both ports are 0 so each emulator binds ports the kernel picks, letting tests run side by
  // side; the emulator reports the chosen ports in its ports file. The 30-second lifetime ends a
  // forgotten emulator by itself, and the test's extra options come after these defaults.
  explicit Emulator(std::vector<std::string> extra) {
    std::vector<std::string> argv{test::BinPath("printer_emulator"),
                                  "--dir",
                                  dir_.path(),
                                  "--status-port",
                                  "0",
                                  "--data-port",
                                  "0",
                                  "--lifetime",
                                  "30"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    child_ = std::make_unique<test::Child>(argv);
    // A missing ready file only clears ready_, so tests fail on ASSERT_TRUE(ready()) instead of in
    // the constructor. In that case ReadFile returns "" and both ports stay 0.
    ready_ = WaitFor([&] { return test::FileExists(dir_ / "ready"); });
    std::istringstream ports(ReadFile(dir_ / "ports"));
    std::string word;
    // The ports file is read as label, status port, label, data port; each label lands in word and
    // is discarded.
    ports >> word >> statusPort_ >> word >> dataPort_;
  }
  bool ready() const { return ready_; }
  std::string Log() const { return ReadFile(dir_ / "events.log"); }
  std::vector<std::string> LogLines() const { return Lines(Log()); }
  // Re-reads the whole log on every poll and compares whole lines, so "close 1 3" does not match
  // "close 1 30".
  bool WaitForLine(const std::string& line) const {
    return WaitFor([&] {
      for (const auto& l : LogLines())
        if (l == line) return true;
      return false;
    });
  }
  // The emulator creates job-<n> when it accepts connection n and stores that connection's bytes
  // there. ReadFile gives "" both for an empty job and for a missing file, so tests that care also
  // check FileExists.
  std::string Job(int n) const { return ReadFile(dir_ / ("job-" + std::to_string(n))); }
  const test::TempDir& dir() const { return dir_; }
  test::Child& child() { return *child_; }
  int statusPort() const { return statusPort_; }
  int dataPort() const { return dataPort_; }

 private:
  // Declared before child_ so it is destroyed after it: the child process is killed before its
  // directory is removed.
  test::TempDir dir_;
  std::unique_ptr<test::Child> child_;
  bool ready_ = false;
  int statusPort_ = 0;
  int dataPort_ = 0;
};

// The log lines about job connection n ("connect n", "received n ...", ...).
std::vector<std::string> LinesOfJob(const std::vector<std::string>& lines, int n) {
  std::vector<std::string> mine;
  for (const auto& line : lines) {
    std::istringstream words(line);
    std::string event;
    int number = 0;
    // Lines with no number after the first word, such as "ready" or "end", fail the extraction and
    // are dropped. Query and answer lines count status datagrams on a separate sequence, so "query
    // 1" would otherwise be taken as job 1's.
    if (words >> event >> number && number == n && event != "query" && event != "answer")
      mine.push_back(line);
  }
  return mine;
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Sends one datagram and returns the answer, or nullopt when none comes
// within the wait.
std::optional<std::string> Ask(int port, const std::string& datagram, int waitMs = 2000) {
  // Each call uses a fresh socket, so an answer left over from an earlier query is never read. A
  // poll timeout gives nullopt, a failed recv gives an empty string, and any answer longer than
  // 1024 bytes is cut short.
  UniqueFd sock(socket(AF_INET, SOCK_DGRAM, 0));
  sockaddr_in to = Loopback(port);
  sendto(sock.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  pollfd readable{sock.get(), POLLIN, 0};
  if (poll(&readable, 1, waitMs) != 1) return std::nullopt;
  char buffer[1024];
  ssize_t size = recv(sock.get(), buffer, sizeof buffer, 0);
  return std::string(buffer, static_cast<size_t>(std::max<ssize_t>(size, 0)));
}

UniqueFd Connect(int port) {
  UniqueFd sock(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in to = Loopback(port);
  // On failure the fd is reset, so callers test valid() to see a refused connection.
  if (connect(sock.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) sock.Reset();
  return sock;
}

bool SendAll(int fd, const std::string& data) {
  for (size_t sent = 0; sent < data.size();) {
    // MSG_NOSIGNAL turns a write to a connection the emulator closed into an error return instead
    // of a SIGPIPE that would end the test process.
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Everything the emulator sends until it closes the connection (or nothing
// more arrives within the wait).
std::string ReadUntilClosed(int fd, int waitMs = 5000) {
  std::string text;
  char buffer[4096];
  pollfd readable{fd, POLLIN, 0};
  // The wait restarts after every chunk, so the call ends on the peer's close, on an error, or
  // after waitMs with nothing new; the total time can exceed waitMs.
  while (poll(&readable, 1, waitMs) == 1) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

std::string Pattern(size_t size) {
  std::string data(size, '\0');
  // Each byte depends on its position, and i = 0 gives a NUL, so a dropped, repeated or reordered
  // chunk, or a stop at a NUL, changes the stored file.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 % 251);
  return data;
}

TEST(EmulatorOptionsTest, DecodesOnlyItsEscapes) {
  EXPECT_EQ(DecodeEscapes(R"(a\r\nb)"), "a\r\nb");
  EXPECT_EQ(DecodeEscapes(R"(\\n)"), "\\n");
  EXPECT_EQ(DecodeEscapes(R"(\t\)"), "\\t\\");
}

TEST(EmulatorOptionsTest, RejectsBadCommandLines) {
  const std::vector<std::vector<std::string>> cases = {
      {},                              // no --dir
      {"--dir", "d", "--busy"},        // value missing
      {"--dir", "d", "--busy", "x"},   // not a number
      {"--dir", "d", "--busy", "-1"},  // negative
      {"--dir", "d", "--status-port", "70000"},
      {"--dir", "d", "--lifetime", "1s"},
      {"--dir", "d", "--bogus"},
  };
  for (const auto& args : cases) {
    EmulatorOptions options;
    std::string error;
    EXPECT_FALSE(ParseEmulatorArgs(args, options, error)) << testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
  }
  // The same missing-value error, seen through the built program, ends it with exit status 2.
  EXPECT_EQ(test::Run({test::BinPath("printer_emulator"), "--dir"}).status, 2);
}

TEST(EmulatorOptionsTest, CollectsRepliesInOrder) {
  EmulatorOptions options;
  std::string error;
  // --reply values keep their command-line order and have their escapes decoded. --lifetime
  // accepts a fraction, and --close-after accepts 0 even though a negative --busy is refused.
  ASSERT_TRUE(ParseEmulatorArgs({"--dir", "d", "--reply", R"(one\n)", "--reply", "two", "--reply-close",
                                 "--lifetime", "0.5", "--close-after", "0"},
                                options, error))
      << error;
  EXPECT_EQ(options.replies, (std::vector<std::string>{"one\n", "two"}));
  EXPECT_TRUE(options.replyClose);
  EXPECT_DOUBLE_EQ(options.lifetimeSeconds, 0.5);
  EXPECT_EQ(options.closeAfter, 0);
}

TEST(PrinterEmulatorTest, AnswersBusyThenIdleWithHeaderAndLogsEachQuery) {
  Emulator emulator({"--busy", "2", "--busy-text", R"(status: warming up\r\n)"});
  ASSERT_TRUE(emulator.ready());
  // The 20-byte answer header is 0x40 0x81 followed by 18 NUL bytes, again built with explicit
  // lengths.
  const std::string header = std::string("\x40\x81", 2) + std::string(18, '\0');
  EXPECT_EQ(Ask(emulator.statusPort(), kRequest), header + "status: warming up\r\n");
  EXPECT_EQ(Ask(emulator.statusPort(), kRequest), header + "status: warming up\r\n");
  EXPECT_EQ(Ask(emulator.statusPort(), kRequest), header + "status: idle");
  // A 9-byte request, and a 10-byte one whose last byte is 1, get no answer but still count: they
  // are logged as "ignore 4" and "ignore 5", continuing the query numbering. Waiting only 300 ms
  // keeps the test short.
  EXPECT_EQ(Ask(emulator.statusPort(), kRequest.substr(0, 9), 300), std::nullopt);
  EXPECT_EQ(Ask(emulator.statusPort(), std::string("\x40\x01\0\0\0\0\0\0\0\1", 10), 300), std::nullopt);
  EXPECT_TRUE(emulator.WaitForLine("ignore 5"));
  // Log lines show CR LF as the two-character escapes, so each answer stays on one line.
  EXPECT_EQ(emulator.LogLines(),
            (std::vector<std::string>{"ready", "query 1", R"(answer 1 status: warming up\r\n)", "query 2",
                                      R"(answer 2 status: warming up\r\n)", "query 3",
                                      "answer 3 status: idle", "ignore 4", "ignore 5"}));
}

TEST(PrinterEmulatorTest, SilentModesLeaveQueriesUnanswered) {
  Emulator silent({"--silent"});
  ASSERT_TRUE(silent.ready());
  EXPECT_EQ(Ask(silent.statusPort(), kRequest, 300), std::nullopt);
  EXPECT_TRUE(silent.WaitForLine("ignore 1"));

  Emulator first({"--silent-first", "1", "--status", "status: idle\r\n"});
  ASSERT_TRUE(first.ready());
  EXPECT_EQ(Ask(first.statusPort(), kRequest, 300), std::nullopt);
  // The --status text here holds real CR LF characters, yet the log line checked next shows the
  // escaped form.
  EXPECT_EQ(Ask(first.statusPort(), kRequest)->substr(kStatusHeaderSize), "status: idle\r\n");
  EXPECT_TRUE(first.WaitForLine(R"(answer 2 status: idle\r\n)"));
  EXPECT_EQ(first.LogLines()[2], "ignore 1");
}

TEST(PrinterEmulatorTest, StoresEachConnectionByteExactInAcceptOrder) {
  Emulator emulator({});
  ASSERT_TRUE(emulator.ready());
  const std::string big = Pattern(3'000'000);
  {
    UniqueFd first = Connect(emulator.dataPort());
    ASSERT_TRUE(emulator.WaitForLine("connect 1"));
    UniqueFd second = Connect(emulator.dataPort());
    // Each connection is accepted before the next is opened, so job numbers follow connect order
    // even though the second connection sends first.
    ASSERT_TRUE(emulator.WaitForLine("connect 2"));
    ASSERT_TRUE(SendAll(second.get(), "small job"));
    ASSERT_TRUE(SendAll(first.get(), big));
  }
  ASSERT_TRUE(emulator.WaitForLine("close 1 3000000"));
  ASSERT_TRUE(emulator.WaitForLine("close 2 9"));
  EXPECT_EQ(emulator.Job(1), big);
  EXPECT_EQ(emulator.Job(2), "small job");
  // Each connection's own lines: connect first, then the total received
  // right before the client's end and the close.
  for (const auto& [n, total] : {std::pair{1, "3000000"}, std::pair{2, "9"}}) {
    // Pauses can add earlier "received" lines, so only the last three positions are fixed. Per
    // OnClientEnd and Finish they are the final total, "client-end", and "close" with the same
    // total.
    auto mine = LinesOfJob(emulator.LogLines(), n);
    ASSERT_GE(mine.size(), 4u);
    EXPECT_EQ(mine.front(), "connect " + std::to_string(n));
    EXPECT_EQ(mine[mine.size() - 3], "received " + std::to_string(n) + " " + total);
    EXPECT_EQ(mine[mine.size() - 2], "client-end " + std::to_string(n));
  }
}

TEST(PrinterEmulatorTest, LogsReceivedWhenDataPausesAndEmptyJobOnClose) {
  Emulator emulator({});
  ASSERT_TRUE(emulator.ready());
  UniqueFd job = Connect(emulator.dataPort());
  ASSERT_TRUE(SendAll(job.get(), "first"));
  // A "received" line with the running total is logged once the connection has drained and stayed
  // silent; 5 then 11 are cumulative.
  ASSERT_TRUE(emulator.WaitForLine("received 1 5"));
  ASSERT_TRUE(SendAll(job.get(), "second"));
  ASSERT_TRUE(emulator.WaitForLine("received 1 11"));
  job.Reset();
  ASSERT_TRUE(emulator.WaitForLine("close 1 11"));

  UniqueFd empty = Connect(emulator.dataPort());
  ASSERT_TRUE(emulator.WaitForLine("connect 2"));
  empty.Reset();
  ASSERT_TRUE(emulator.WaitForLine("close 2 0"));
  auto lines = emulator.LogLines();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{"connect 2", "received 2 0", "client-end 2", "close 2 0"}));
  EXPECT_EQ(emulator.Job(2), "");
  // The file exists though nothing was sent, because AcceptAll creates it at accept time with
  // O_CREAT.
  EXPECT_TRUE(test::FileExists(emulator.dir() / "job-2"));
}

TEST(PrinterEmulatorTest, SendsRepliesInOrderOnceDataStops) {
  Emulator emulator({"--reply", R"(%%[ Error: x ]%%\r\n)", "--reply", kFlushing, "--reply-bytes", "3000",
                     "--quiet-ms", "100"});
  ASSERT_TRUE(emulator.ready());
  UniqueFd job = Connect(emulator.dataPort());
  ASSERT_TRUE(SendAll(job.get(), "%!PS\n"));
  // The emulator decodes the escaped --reply into a real CR LF and sends the replies in
  // command-line order, followed by the 3000 generated bytes.
  std::string expected = "%%[ Error: x ]%%\r\n" + kFlushing + GeneratedReply(3000);
  std::string got;
  ASSERT_TRUE(WaitFor([&] {
    char buffer[4096];
    // MSG_DONTWAIT lets WaitFor keep polling without blocking while pieces arrive.
    ssize_t n = recv(job.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) got.append(buffer, static_cast<size_t>(n));
    return got.size() >= expected.size();
  }));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(GeneratedReply(28), "abcdefghijklmnopqrstuvwxyzab");
  ASSERT_TRUE(emulator.WaitForLine("reply 1 3000"));
  auto lines = emulator.LogLines();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{"received 1 5", "reply 1 18", "reply 1 62", "reply 1 3000"}));
  // Without --reply-close the connection stays open for the client to end.
  pollfd readable{job.get(), POLLIN, 0};
  // SendOutgoing closes only with --reply-close or after the client's end, so no bytes and no
  // close arrive.
  EXPECT_EQ(poll(&readable, 1, 200), 0);
}

TEST(PrinterEmulatorTest, AClientsHalfCloseGetsTheRepliesThenTheClose) {
  struct Case {
    std::vector<std::string> options;
    std::string replies;  // what the client reads until the close
    int atLeastMs;        // the close comes no sooner
  };
  const Case cases[] = {
      {{"--reply", "done\\r\\n", "--quiet-ms", "5000"}, "done\r\n", 0},  // owed replies go at once
      {{"--reply", "done", "--hold-after-end-ms", "300"}, "done", 300},
      {{"--chatty-ms", "20"}, "", 0},  // a chatty printer talks until the end
  };
  for (const Case& c : cases) {
    Emulator emulator(c.options);
    ASSERT_TRUE(emulator.ready());
    UniqueFd job = Connect(emulator.dataPort());
    // In the chatty case, 100 ms at one line per 20 ms leaves time for at least the two lines
    // checked below. Chat stops at the client's end, and with nothing owed the connection then
    // closes.
    if (c.replies.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(SendAll(job.get(), "job"));
    auto start = std::chrono::steady_clock::now();
    // Shutting only the writing side sends the end of data, so the emulator reads 0 and calls
    // OnClientEnd, while replies can still be read.
    shutdown(job.get(), SHUT_WR);
    std::string read = ReadUntilClosed(job.get());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.atLeastMs));
    if (c.replies.empty()) {
      EXPECT_GE(read.size(), 2 * std::string(kChattyLine).size()) << read;
      EXPECT_EQ(read.find(kChattyLine), 0u) << read;
    } else {
      EXPECT_EQ(read, c.replies);
    }
    ASSERT_TRUE(emulator.WaitForLine("close 1 3"));
    EXPECT_EQ(emulator.Job(1), "job");
  }
}

TEST(PrinterEmulatorTest, ReplyCloseEndsTheConnectionAfterTheReplies) {
  Emulator emulator({"--reply", kFlushing, "--reply-close", "--quiet-ms", "50"});
  ASSERT_TRUE(emulator.ready());
  // Nothing is sent, but the idle connection still counts as drained, and --reply-close alone
  // gives a reply phase, so the replies go out after 50 ms of quiet.
  UniqueFd job = Connect(emulator.dataPort());  // an empty job gets the replies too
  EXPECT_EQ(ReadUntilClosed(job.get()), kFlushing);
  ASSERT_TRUE(emulator.WaitForLine("close 1 0"));
}

TEST(PrinterEmulatorTest, CloseAfterKeepsExactlyThatManyBytesAndBreaksTheSender) {
  Emulator emulator({"--close-after", "4010"});
  ASSERT_TRUE(emulator.ready());
  UniqueFd job = Connect(emulator.dataPort());
  // 20 MB is far more than the socket buffers hold, so the sender is still writing when the
  // emulator closes after exactly 4010 bytes; ReadAvailable never reads past that limit.
  const std::string data = Pattern(20'000'000);
  EXPECT_FALSE(SendAll(job.get(), data));  // the printer went away mid-job
  ASSERT_TRUE(emulator.WaitForLine("close 1 4010"));
  EXPECT_EQ(emulator.Job(1), data.substr(0, 4010));
}

TEST(PrinterEmulatorTest, RefuseResetsTheFirstConnectionsWithoutAJobNumber) {
  Emulator emulator({"--refuse", "1"});
  ASSERT_TRUE(emulator.ready());
  UniqueFd refused = Connect(emulator.dataPort());
  // The kernel completes the handshake before accept, so connect succeeds; the refusal shows as a
  // reset on the first read.
  ASSERT_TRUE(refused.valid());
  char byte;
  ASSERT_TRUE(emulator.WaitForLine("refuse"));
  EXPECT_EQ(recv(refused.get(), &byte, 1, 0), -1);
  EXPECT_EQ(errno, ECONNRESET);
  // Refused connections do not take a number (accepted_ counts only kept ones), so this connection
  // is job 1.
  UniqueFd accepted = Connect(emulator.dataPort());
  ASSERT_TRUE(SendAll(accepted.get(), "job"));
  accepted.Reset();
  ASSERT_TRUE(emulator.WaitForLine("close 1 3"));
  EXPECT_EQ(emulator.Job(1), "job");
}

TEST(PrinterEmulatorTest, RefuseSecondsKeepsTheJobPortClosedThenListens) {
  Emulator emulator({"--refuse-seconds", "2"});
  ASSERT_TRUE(emulator.ready());
  EXPECT_TRUE(Ask(emulator.statusPort(), kRequest).has_value());  // the status query works meanwhile
  // Before "listen" the data port is bound but not listening, so connect fails while status
  // queries are already answered.
  EXPECT_FALSE(Connect(emulator.dataPort()).valid());
  ASSERT_TRUE(emulator.WaitForLine("listen"));
  UniqueFd job = Connect(emulator.dataPort());
  EXPECT_TRUE(job.valid());
  EXPECT_TRUE(emulator.WaitForLine("connect 1"));
}

TEST(PrinterEmulatorTest, SlowPrinterStillStoresTheWholeJob) {
  // The emulator reads one small chunk every 5 ms through a small receive buffer, holding the
  // sender back. 100000 bytes keeps the test short.
  Emulator emulator({"--read-delay-ms", "5"});
  ASSERT_TRUE(emulator.ready());
  const std::string data = Pattern(100'000);
  {
    UniqueFd job = Connect(emulator.dataPort());
    ASSERT_TRUE(SendAll(job.get(), data));
  }
  ASSERT_TRUE(emulator.WaitForLine("close 1 100000"));
  EXPECT_EQ(emulator.Job(1), data);
}

TEST(PrinterEmulatorTest, EndsByItselfAfterItsLifetime) {
  Emulator emulator({"--lifetime", "1.5"});
  ASSERT_TRUE(emulator.ready());
  UniqueFd open = Connect(emulator.dataPort());
  ASSERT_TRUE(emulator.WaitForLine("connect 1"));
  // When the lifetime ends with a connection still open, the emulator exits 0 and closes that
  // connection itself, logging its zero total before "close" and then "end".
  EXPECT_EQ(emulator.child().Wait(), 0);
  auto lines = emulator.LogLines();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"received 1 0", "close 1 0", "end"}));
  EXPECT_FALSE(test::FileExists(emulator.dir() / "ready"));
}

TEST(PrinterEmulatorTest, StopsCleanlyOnTerm) {
  Emulator emulator({});
  ASSERT_TRUE(emulator.ready());
  // The ready file holds the emulator's process id.
  EXPECT_EQ(std::stoi(ReadFile(emulator.dir() / "ready")), emulator.child().pid());
  emulator.child().Kill(SIGTERM);
  EXPECT_EQ(emulator.child().Wait(), 0);
  EXPECT_EQ(emulator.LogLines().back(), "end");
}

}  // namespace
}  // namespace vprint::emulator
