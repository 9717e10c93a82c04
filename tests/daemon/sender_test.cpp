/*
 * Tests for the job sender: how ProgressPercent rounds, how sendfile delivers a data file to a
 * fake network printer, and how vprint::WriteFile copies a job into a device FIFO. The checks
 * cover byte-exact delivery, the order of status texts, how printer replies are kept and flush
 * messages recognised, time-outs, noticing a removed job, and failures to resolve or connect. The
 * status file path, the reply buffer and the watched job are global to the sender. Tests therefore
 * re-point the status file, call ClearReplies before each send, and reset SetSenderJob after
 * watching a job.
 */
#include "daemon/sender.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "daemon/status.hpp"
#include "tests/daemon/fake_printer.hpp"
#include "tests/daemon/sandbox.hpp"

namespace vprint {
namespace {

using test::FakePrinter;
using test::ReadFile;
using test::WaitFor;
using test::WriteFile;

// The printer's flushing message. Used as a reply, alone or after an error, to make the sender see
// a flush.
inline constexpr char kFlushing[] = "%%[ Flushing: rest of job (to end-of-file) will be ignored ]%%";

TEST(ProgressPercentTest, TruncatesTowardZero) {
  struct Case {
    long sent, size;
    int percent;
  };
  // The percent is truncated, not rounded: 2010/4010 is 50.12, so 50; 1/3 gives 33; 10/4010 gives
  // 0. A zero-size job counts as fully sent (100).
  const Case cases[] = {{10, 4010, 0}, {2010, 4010, 50}, {4010, 4010, 100},
                        {1, 3, 33},    {0, 0, 100},      {0, 5, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ProgressPercent(c.sent, c.size), c.percent) << c.sent << "/" << c.size;
}

class SendFileTest : public ::testing::Test {
 protected:
  // The status file and the reply buffer persist between tests, so each test points the status
  // file into its own printer directory and starts with no replies.
  void SetUp() override {
    dir_ = sandbox_.PrinterDir("p1");
    SetStatusFile((dir_ + "/.status").c_str());
    ClearReplies();
  }
  std::string DataFile(const std::string& content) {
    std::string path = dir_ + "/D1.job";
    WriteFile(path, content);
    return path;
  }
  std::string Status() { return ReadFile(dir_ + "/.status"); }
  // Every status text written while work runs, in order: a FIFO in place of
  // the status file passes on every text, none overwritten. Each text of a
  // network job begins with "printing to".
  std::vector<std::string> StatusTextsDuring(const std::function<void()>& work) {
    std::string status = dir_ + "/.status-fifo";
    EXPECT_EQ(mkfifo(status.c_str(), 0600), 0);
    int fd = open(status.c_str(), O_RDONLY | O_NONBLOCK);  // a reader first: the writer never waits for one
    SetStatusFile(status.c_str());
    std::string stream;
    std::atomic<bool> done{false};
    std::thread reader([&] {
      char buffer[4096];
      for (;;) {
        // With O_NONBLOCK, read returns 0 when no writer has the FIFO open and -1 when a writer
        // has it open but nothing is waiting; both cases poll. Done is tested only after an empty
        // read, so every byte written before work returned is collected before the loop ends.
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
          stream.append(buffer, static_cast<size_t>(got));
        } else if (done) {
          break;
        } else {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
      }
      close(fd);
    });
    work();
    done = true;
    reader.join();
    std::vector<std::string> texts;
    for (size_t at = 0; at < stream.size();) {
      // The search starts at at + 1 so the "printing to" at the start of the current text is not
      // found again. The last text runs to the end of the stream, because next is npos there.
      size_t next = stream.find("printing to", at + 1);
      texts.push_back(stream.substr(at, next - at));
      at = next == std::string::npos ? stream.size() : next;
    }
    return texts;
  }
  // Waits until the printer holds the expected bytes.
  static bool Received(FakePrinter& printer, const std::string& expected) {
    // Waits until enough bytes have arrived, then compares exactly, so extra or altered bytes
    // fail. A printer that never gets enough bytes fails after 5 s.
    return WaitFor([&] { return printer.received().size() >= expected.size(); }, std::chrono::seconds(5)) &&
           printer.received() == expected;
  }

  // A time scale for the sender's waits. Going by the tests below, "1" gives full-length waits (a
  // 10-second reply window and a minute's stall limit); "0.02" shortens them so these tests run
  // fast.
  test::SpoolSandbox sandbox_{"0.02"};
  std::string dir_;
};

TEST_F(SendFileTest, SendsTheFileUnchangedAndReportsProgress) {
  std::string job;
  // Byte values 0 to 250, NUL included, so any change to binary data shows up.
  for (int i = 0; i < 4010; ++i) job += static_cast<char>(i % 251);
  std::string path = DataFile(job);
  FakePrinter printer(FakePrinter::Options{});
  EXPECT_EQ(sendfile("127.0.0.1", path.c_str()), 0);
  EXPECT_TRUE(Received(printer, job));
  // Only the last text survives in the file: it ends with "100% sent." and no newline.
  EXPECT_EQ(Status(), "printing to 127.0.0.1\nsending file " + path + "\n100% sent.");
  EXPECT_EQ(printer.connections(), 1);
  EXPECT_FALSE(FlushSeen());
}

TEST_F(SendFileTest, ProgressIsShownWhenItsPercentChangesFromTheFirstBytesToTheLast) {
  std::string path = DataFile(std::string(4010, 'x'));
  FakePrinter printer(FakePrinter::Options{});
  std::vector<std::string> texts = StatusTextsDuring([&] { sendfile("127.0.0.1", path.c_str()); });
  std::string sending = "printing to 127.0.0.1\nsending file " + path + "\n";
  // Four texts in order: connecting, the sending header with no percent yet, 0% once the first
  // bytes go out, and 100% at the end.
  EXPECT_EQ(texts, (std::vector<std::string>{"printing to 127.0.0.1\nconnecting to 127.0.0.1\n", sending,
                                             sending + "0% sent.", sending + "100% sent."}));
}

TEST_F(SendFileTest, ALargeJobArrivesWholeWithFewRisingProgressTexts) {
  // Many times the size the sender reads at once, ending in a short block.
  std::string job;
  // 10 + 13,107,200 + 1234 = 13,108,444 bytes. The multiplier 7 modulo 253 varies the bytes so
  // misplaced blocks would show.
  for (int i = 0; i < 10 + 65536 * 200 + 1234; ++i) job += static_cast<char>(i * 7 % 253);
  std::string path = DataFile(job);
  FakePrinter printer(FakePrinter::Options{});
  auto start = std::chrono::steady_clock::now();
  std::vector<std::string> texts = StatusTextsDuring([&] { sendfile("127.0.0.1", path.c_str()); });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(Received(printer, job));
  std::string sending = "printing to 127.0.0.1\nsending file " + path + "\n";
  // Connecting, header, 0% and 100% must all be present. Any texts beyond these four are
  // intermediate progress.
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[2], sending + "0% sent.");
  EXPECT_EQ(texts.back(), sending + "100% sent.");
  // Each text a whole percent higher than the one before, and no more of
  // them than ten a second (and the last) allow.
  for (size_t i = 3; i < texts.size(); ++i) {
    // rfind with position 0 succeeds only if the text begins with the sending prefix. atoi then
    // reads the percent digits that follow it.
    ASSERT_EQ(texts[i].rfind(sending, 0), 0u) << texts[i];
    EXPECT_GT(std::atoi(texts[i].c_str() + sending.size()), std::atoi(texts[i - 1].c_str() + sending.size()));
  }
  // Bounds the intermediate texts: for example, a 2.35-second run allows at most 24 of them.
  EXPECT_LE(texts.size() - 4, static_cast<size_t>(seconds * 10) + 1);
}

TEST_F(SendFileTest, KeepsRepliesAndRecognisesTheFlushingMessage) {
  struct Case {
    std::string replies;
    bool started, flushed;
  };
  // An error alone starts no flush. The full flushing message, with or without CRLF before it,
  // both starts and completes one. A cut-off message starts a flush but is never seen whole.
  const Case cases[] = {
      {"%%[ Error: x ]%%", false, false},
      {std::string("%%[ Error: x ]%%\r\n") + kFlushing + "\r\n", true, true},
      {std::string("%%[ Error: x ]%%") + kFlushing, true, true},
      {"%%[ Flushing: rest of job", true, false},
  };
  std::string path = DataFile("%!PS\nshowpage\n");
  for (const Case& c : cases) {
    FakePrinter printer(FakePrinter::Options::Replying(c.replies));
    // The replies of the previous case would otherwise still be in the buffer.
    ClearReplies();
    sendfile("127.0.0.1", path.c_str());
    EXPECT_EQ(std::string(ReplyText()), c.replies);
    EXPECT_EQ(FlushStarted(), c.started) << c.replies;
    EXPECT_EQ(FlushSeen(), c.flushed) << c.replies;
  }
}

TEST_F(SendFileTest, KeepsOnlyTheFirst1999ReplyBytes) {
  std::string replies;
  for (int i = 0; i < 3000; ++i) replies += static_cast<char>('a' + i % 26);
  FakePrinter printer(FakePrinter::Options::Replying(replies));
  sendfile("127.0.0.1", DataFile("x").c_str());
  // Of 3000 reply bytes only the first 1999 are kept, and ReplyText still reads as exactly those
  // bytes.
  EXPECT_EQ(ReplyLength(), 1999);
  EXPECT_EQ(std::string(ReplyText()), replies.substr(0, 1999));
}

TEST_F(SendFileTest, AnEmptyJobSendsAHeaderUnlessThePrinterFlushed) {
  {
    FakePrinter printer(FakePrinter::Options{});
    sendfile("127.0.0.1", DataFile("").c_str());
    // An empty data file makes the sender send kEmptyJobText in its place.
    EXPECT_TRUE(Received(printer, kEmptyJobText));
  }
  {
    FakePrinter printer(FakePrinter::Options::Replying(kFlushing));
    ClearReplies();
    // Here the printer answers with the flushing message, so nothing at all is sent for the empty
    // job.
    sendfile("127.0.0.1", DataFile("").c_str());
    EXPECT_TRUE(FlushSeen());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // nothing may arrive late
    EXPECT_EQ(printer.received(), "");
  }
}

TEST_F(SendFileTest, APrinterThatClosesEndsTheReplyWindowAtOnce) {
  test::SpoolSandbox slow{"1"};  // a 10-second reply window
  // The printer replies "bye" and closes the connection.
  FakePrinter printer(FakePrinter::Options::Replying("bye", true));
  auto start = std::chrono::steady_clock::now();
  sendfile("127.0.0.1", DataFile("job").c_str());
  // Well under the 10-second window: the close ends the wait for replies, not the window running
  // out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(std::string(ReplyText()), "bye");
}

TEST_F(SendFileTest, NeverSendsADataFileThatIsASymbolicLink) {
  test::TempDir outside;
  WriteFile(outside / "secret", "secret");
  std::string path = dir_ + "/D2.job";
  ASSERT_EQ(symlink((outside / "secret").c_str(), path.c_str()), 0);
  FakePrinter printer(FakePrinter::Options{});
  testing::internal::CaptureStderr();
  // Stderr must hold exactly the "Can't open" error, and the printer must receive nothing even
  // after a 200 ms wait.
  EXPECT_EQ(sendfile("127.0.0.1", path.c_str()), kSenderInvalidJob);  // set aside, never sent
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Can't open " + path + "\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(printer.received(), "");
}

// Job ports that misbehave. One without a server takes connections but
// never reads: its buffers fill and the sender's writes stall.
using StalledJobPort = test::JobPort;

// A printer that talks without pause once a job connects.
void Chatter(int listening, const std::atomic<bool>& stop) {
  int job = accept(listening, nullptr, nullptr);
  // MSG_NOSIGNAL makes a send on a closed connection fail instead of raising SIGPIPE, which ends
  // the loop.
  while (!stop && send(job, "x", 1, MSG_NOSIGNAL) == 1)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  close(job);
}

// A printer that reads the whole job and then neither answers nor closes.
void MuteAfterData(int listening, const std::atomic<bool>& stop) {
  int job = accept(listening, nullptr, nullptr);
  char buffer[4096];
  // Drains until the sender closes or shuts down its side, then holds the connection open until
  // stop.
  while (read(job, buffer, sizeof buffer) > 0) {
  }
  while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  close(job);
}

TEST_F(SendFileTest, NothingWaitsForEverInSilence) {
  // 16 MiB, so the writes stall once a port that never reads has filled its buffers.
  std::string path = DataFile(std::string(16 << 20, 's'));  // more than the socket buffers hold
  {
    FakePrinter printer(FakePrinter::Options{});
    StalledJobPort stalled;
    EXPECT_EQ(sendfile("127.0.0.1", path.c_str()), kSenderRetryReached);
    // A stall is reported as kSenderRetryReached along with the stall status text.
    EXPECT_EQ(Status(), "ERROR: Send time-out: the printer stopped taking data\n");
  }
  {
    FakePrinter printer(FakePrinter::Options{});
    test::JobPort chatty(Chatter);  // never silent for the reply window
    // Replies that never pause must not hold the sender forever: the job still counts as
    // delivered, and the replies are kept.
    EXPECT_EQ(sendfile("127.0.0.1", DataFile("job").c_str()), kSenderDelivered);
    EXPECT_GT(ReplyLength(), 0);
  }
  for (const char* unknown : {"no-such-printer-xyzzy", "no.such.printer.invalid", "10.1.2.3.4"}) {
    // Unresolvable names are kSenderRetry, and that status text replaces the whole file.
    EXPECT_EQ(sendfile(unknown, path.c_str()), kSenderRetry) << unknown;
    EXPECT_EQ(Status(), "ERROR: the printer's host name cannot be resolved\n") << unknown;
  }
}

// The job's control file, watched by the sender functions called next.
JobIdentity WatchJob(const std::string& dir, const std::string& name) {
  // Writes a control file, reads its identity and registers it with SetSenderJob, so the sender
  // can find out that the control file was removed. Callers must unregister afterwards.
  std::string control = dir + "/" + name;
  WriteFile(control, "127.0.0.1 NIS D1.job bob");
  JobIdentity job;
  EXPECT_TRUE(ReadJobIdentity(control, job));
  SetSenderJob(dir, name, job);
  return job;
}

TEST_F(SendFileTest, ASenderWaitingForASilentPrinterNoticesItsJobWasRemoved) {
  WatchJob(dir_, "C1.job");
  FakePrinter printer(FakePrinter::Options::Silent());
  std::atomic<int> outcome{-1};
  std::thread sender([&] { outcome = sendfile("127.0.0.1", DataFile("job").c_str()); });
  // Once the printer has been queried, the sender is in contact with the silent printer; removing
  // the control file now must end the send.
  ASSERT_TRUE(WaitFor([&] { return printer.queries() > 0; }));
  unlink((dir_ + "/C1.job").c_str());
  sender.join();
  EXPECT_EQ(outcome, kSenderJobGone);
  SetSenderJob("", "", JobIdentity{});
}

TEST_F(SendFileTest, ASenderNoticesWithinASecondThatItsJobWasRemoved) {
  test::SpoolSandbox slow{"1"};  // full-length waits: a minute's stall limit, a 10-second reply window
  dir_ = slow.PrinterDir("p1");
  SetStatusFile((dir_ + "/.status").c_str());
  struct Case {
    const char* phase;
    std::function<void()> printer;  // sets up the printer for this phase
    std::string data;
  };
  std::unique_ptr<FakePrinter> fake;
  std::unique_ptr<StalledJobPort> stalled;
  std::unique_ptr<test::JobPort> mute;
  const Case cases[] = {
      {"sending to a printer that stopped reading",
       [&] {
         fake = std::make_unique<FakePrinter>(FakePrinter::Options{});
         stalled = std::make_unique<StalledJobPort>();
       },
       std::string(16 << 20, 's')},
      {"waiting for the replies of a printer that stays connected and silent",
       [&] {
         fake = std::make_unique<FakePrinter>(FakePrinter::Options{});
         mute = std::make_unique<test::JobPort>(MuteAfterData);
       },
       "job"},
  };
  for (const Case& c : cases) {
    std::string control = dir_ + "/C1.job";
    WatchJob(dir_, "C1.job");
    c.printer();
    std::string path = DataFile(c.data);
    std::atomic<int> outcome{-1};
    std::thread sender([&] { outcome = sendfile("127.0.0.1", path.c_str()); });
    // Half a second is far inside both phases, which would otherwise last a minute or 10 seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // well into the phase
    auto removed = std::chrono::steady_clock::now();
    unlink(control.c_str());
    sender.join();
    // The removal must be noticed within 1.5 s, not at the end of the stall limit or the reply
    // window.
    EXPECT_LT(std::chrono::steady_clock::now() - removed, std::chrono::milliseconds(1500)) << c.phase;
    EXPECT_EQ(outcome, kSenderJobGone) << c.phase;
    // Each case's ports and printer are torn down before the next case sets up its own.
    stalled.reset();
    mute.reset();
    fake.reset();
  }
  SetSenderJob("", "", JobIdentity{});
}

TEST_F(SendFileTest, FailedConnectionsAndResetsAreFailures) {
  {
    FakePrinter::Options refusing;
    refusing.listen = false;
    FakePrinter printer(refusing);
    // Here the job connection is refused after a status query, so the last status text ("status:
    // idle") stays in the file and the send is to be retried.
    EXPECT_EQ(sendfile("127.0.0.1", DataFile("job").c_str()), kSenderRetry);
    EXPECT_EQ(Status(), "printing to 127.0.0.1\nconnecting to 127.0.0.1\nstatus: idle");
  }
  {
    // Answers one query (idle), then is switched off: no answer, connection refused.
    FakePrinter::Options off;
    off.listen = false;
    // One status answer, then no answers at all: the error text names the refused connection.
    off.answerOnly = 1;
    FakePrinter printer(off);
    EXPECT_EQ(sendfile("127.0.0.1", DataFile("job").c_str()), kSenderRetry);
    EXPECT_EQ(Status(), "ERROR: the printer does not answer (connection refused)\n");
  }
}

class WriteFileTest : public SendFileTest {};

TEST_F(WriteFileTest, AReaderThatGoesAwayIsAFailedWrite) {
  // With SIGPIPE ignored, writing to a FIFO whose reader has gone fails with EPIPE instead of
  // ending the test process. The default is restored at the end of the test.
  signal(SIGPIPE, SIG_IGN);  // as in every sender
  std::string fifo = dir_ + "/device";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // 1 MiB is more than a pipe holds, so the writer is still writing when the reader, after 100
  // bytes, closes.
  std::string path = DataFile(std::string(1 << 20, 'j'));
  std::thread reader([&] {
    int fd = open(fifo.c_str(), O_RDONLY);
    char some[100];
    EXPECT_GT(read(fd, some, sizeof some), 0);
    close(fd);
  });
  testing::internal::CaptureStderr();
  EXPECT_EQ(vprint::WriteFile(fifo.c_str(), path.c_str()), kSenderRetryReached);  // part went out
  testing::internal::GetCapturedStderr();
  reader.join();
  EXPECT_EQ(Status(), "ERROR: Broken pipe\n");
  signal(SIGPIPE, SIG_DFL);
}

TEST_F(WriteFileTest, CopiesTheJobIntoAFifo) {
  std::string fifo = dir_ + "/device";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string job(4500, 'j');
  std::string path = DataFile(job);
  std::string copied;
  // Opening a FIFO for writing blocks until a reader opens it, so the reading happens on another
  // thread.
  std::thread reader([&] { copied = ReadFile(fifo); });
  EXPECT_EQ(vprint::WriteFile(fifo.c_str(), path.c_str()), kSenderDelivered);
  reader.join();
  EXPECT_EQ(copied, job);
  EXPECT_EQ(Status(), "printing to " + fifo + "\nsending file " + path + "\n100% sent.");
}

TEST_F(WriteFileTest, RefusesAnythingButADevice) {
  std::string path = DataFile("job");
  std::string plain = dir_ + "/plainfile";
  test::WriteFile(plain, "keep");
  // A plain file, a missing path and a directory are all refused, and kSenderRetry leaves the job
  // in place.
  for (const std::string& device : {plain, dir_ + "/missing", dir_}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(vprint::WriteFile(device.c_str(), path.c_str()), kSenderRetry);  // the job stays
    // Stderr gets the message with no newline; the status file gets it with one.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Can't open " + device);
    EXPECT_EQ(Status(), "ERROR: Can't open " + device + "\n");
  }
  // The refused plain file is left unchanged, and the missing path is not created.
  EXPECT_EQ(ReadFile(plain), "keep");
  EXPECT_FALSE(test::FileExists(dir_ + "/missing"));
}

}  // namespace
}  // namespace vprint
