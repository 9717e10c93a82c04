#include "daemon/scan.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "daemon/jobtable.hpp"
#include "daemon/sender.hpp"
#include "spool/history.hpp"
#include "spool/hold.hpp"
#include "spool/waiting.hpp"
#include "tests/daemon/sandbox.hpp"

namespace vprint {
namespace {

using test::FileExists;
using test::ListDir;
using test::ReadFile;
using test::WaitFor;
using test::WriteFile;

using Names = std::vector<std::string>;

// A printer that never answers: a bound UDP port nobody reads. Senders
// started against it keep waiting and never touch their job's files.
class MutePrinter {
 public:
  MutePrinter() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    setenv("VPRINT_STATUS_PORT", std::to_string(ntohs(address.sin_port)).c_str(), 1);
    ReloadSeams();
  }
  ~MutePrinter() { close(fd_); }

 private:
  int fd_ = -1;
};

class ScanTest : public ::testing::Test {
 protected:
  // Ends every sender a test started and empties the job table.
  void TearDown() override {
    while (PrintLink* record = JobList.pHead) {
      if (record->Pid > 0) {
        kill(record->Pid, SIGKILL);
        waitpid(record->Pid, nullptr, 0);
      }
      DropTask(record);
    }
  }
  void QueueJob(const std::string& dir, const std::string& job, const std::string& control) {
    WriteFile(dir + "/D" + job, "data of " + job);
    WriteFile(dir + "/C" + job, control);
  }
  static std::vector<std::string> TaskControlFiles() {
    std::vector<std::string> names;
    for (PrintLink* record = JobList.pHead; record; record = record->pNext) {
      EXPECT_GT(record->Pid, 0);
      names.push_back(record->szCtrlFile);
    }
    return names;
  }

  test::SpoolSandbox sandbox_;
  MutePrinter printer_;
};

TEST_F(ScanTest, FirstPassKeepsOnlyWholeJobsAndStartsOne) {
  std::string dir = sandbox_.PrinterDir("p1");
  std::string idleDir = sandbox_.PrinterDir("p2");
  sandbox_.AllowPrinter("p1", "127.0.0.1", "NIS");
  QueueJob(dir, "12.a", "127.0.0.1 NIS D12.a bob");
  WriteFile(dir + "/C13.b", "127.0.0.1 NIS D13.b bob");
  WriteFile(dir + "/D14.c", "orphan data");
  timeval old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  utimes((dir + "/D14.c").c_str(), old);  // left over: a job being queued is younger
  WriteFile(dir + "/D15.d", "a job whose control file is on its way");
  WriteFile(dir + "/notes", "");
  WriteFile(dir + "/c12.a", "");  // the letter is compared case-sensitively
  WriteFile(dir + "/.keep", "");
  WriteFile(idleDir + "/.status", "old text");

  ScanSpoolTree(true);

  EXPECT_EQ(ListDir(dir), (Names{".keep", ".status", "C12.a", "D12.a", "D15.d"}));
  EXPECT_EQ(ReadFile(idleDir + "/.status"), "idle");
  EXPECT_EQ(TaskControlFiles(), (Names{"C12.a"}));
  EXPECT_STREQ(JobList.pHead->szPrinterDir, dir.c_str());
  EXPECT_STREQ(JobList.pHead->szDataFile, "D12.a");
  EXPECT_EQ(JobList.pHead->ConnType, ConnKind::kNis);
}

// An orphan control file names a data file that is not there: it is invalid
// and goes at once; other files wait for the next start-up's clean-up.
TEST_F(ScanTest, LaterPassesLeaveOtherFilesAndDropAnOrphanControlFile) {
  std::string dir = sandbox_.PrinterDir("p1");
  sandbox_.AllowPrinter("p1", "127.0.0.1", "NIS");
  WriteFile(dir + "/C13.b", "127.0.0.1 NIS D13.b bob");
  WriteFile(dir + "/D14.c", "orphan data");
  WriteFile(dir + "/notes", "");
  testing::internal::CaptureStderr();
  ScanSpoolTree(false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: invalid VPrintD control file for p1\n");
  EXPECT_EQ(ListDir(dir), (Names{".history", ".status", "D14.c", "notes"}));
  ASSERT_EQ(ReadHistory(dir, 5).size(), 1u);
  EXPECT_EQ(ReadHistory(dir, 5)[0].outcome, "invalid");
  EXPECT_EQ(ReadHistory(dir, 5)[0].owner, "bob");
  EXPECT_EQ(JobList.Count, 0);
}

TEST_F(ScanTest, JobsGoOldestFirstWhateverTheirNames) {
  std::string dir = sandbox_.PrinterDir("p1");
  sandbox_.AllowPrinter("p1", "127.0.0.1", "NIS");
  // Queued in this order; the counter wrapped before the last one.
  for (const char* job : {"9998.c", "9999.b", "0001.a"}) {
    QueueJob(dir, job, std::string("127.0.0.1 NIS D") + job + " bob");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ScanSpoolTree(false);
  EXPECT_EQ(TaskControlFiles(), (Names{"C9998.c"}));
}

TEST_F(ScanTest, AnUnknownConnectionIsReportedAndSetAside) {
  std::string dir = sandbox_.PrinterDir("lab1");
  sandbox_.AllowPrinter("lab1", "printer1", "CARRIER_PIGEON");  // the administrator's own slip
  QueueJob(dir, "1.a", "printer1 CARRIER_PIGEON D1.a bob");
  testing::internal::CaptureStderr();
  ScanSpoolTree(false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: invalid VPrintD control file for lab1\n");
  EXPECT_EQ(ListDir(dir), (Names{".invalid.C1.a", ".invalid.D1.a", ".status"}));  // neither sent nor lost
  EXPECT_EQ(JobList.Count, 0);
}

TEST_F(ScanTest, ALongDataFilePathIsDeliveredWhole) {
  std::string dir = sandbox_.PrinterDir(std::string(200, 'p'));
  std::string job = std::string(120, 'j');
  std::string fifo = sandbox_.root() + "/device";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  sandbox_.AllowPrinter(std::string(200, 'p'), fifo, "DIRECT");
  QueueJob(dir, job, fifo + " DIRECT D" + job + " bob");
  ASSERT_GT((dir + "/D" + job).size(), 255u);
  std::string delivered;
  std::thread reader([&] { delivered = ReadFile(fifo); });
  ScanSpoolTree(false);
  reader.join();
  EXPECT_EQ(delivered, "data of " + job);
  ASSERT_TRUE(WaitFor([&] {
    ProcessCompletedOrDeadTasks();
    return JobList.Count == 0;
  }));
  EXPECT_EQ(ListDir(dir), (Names{".history", ".status"}));
}

TEST_F(ScanTest, OneTaskPerPrinterAndPrintersInParallel) {
  std::string p1 = sandbox_.PrinterDir("p1"), p2 = sandbox_.PrinterDir("p2", "M610");
  sandbox_.AllowPrinter("p1", "127.0.0.1", "NIS");
  sandbox_.AllowPrinter("p1", "127.0.0.1", "LOCAL_NET");
  sandbox_.AllowPrinter("p2", "127.0.0.1", "NIS", "M610");
  QueueJob(p1, "1.a", "127.0.0.1 NIS D1.a bob");
  QueueJob(p1, "2.b", "127.0.0.1 LOCAL_NET D2.b bob");
  QueueJob(p2, "3.c", "127.0.0.1 NIS D3.c bob");
  ScanSpoolTree(false);
  ScanSpoolTree(false);
  EXPECT_EQ(JobList.Count, 2);
  EXPECT_NE(FindPrintLink(&JobList, p1.c_str(), 0), nullptr);
  EXPECT_NE(FindPrintLink(&JobList, p2.c_str(), 0), nullptr);
}

TEST_F(ScanTest, OnlyServedProductsAreEntered) {
  std::string other = sandbox_.PrinterDir("p1", "other");
  QueueJob(other, "1.a", "127.0.0.1 NIS D1.a bob");
  WriteFile(other + "/notes", "");
  ScanSpoolTree(true);
  EXPECT_EQ(ListDir(other), (Names{"C1.a", "D1.a", "notes"}));
  EXPECT_EQ(JobList.Count, 0);
}

TEST_F(ScanTest, InvalidControlFilesAreReportedAndRemoved) {
  const char* cases[] = {
      "printer1 NIS",
      "",
      "printer1 NIS ../D1.a",
      "printer1 NIS /etc/D1.a",
      "printer1 NIS X1.a owner",
      "printer1 NIS sub/D1.a owner",
  };
  std::string dir = sandbox_.PrinterDir("lab1");
  for (const char* control : cases) {
    QueueJob(dir, "1.a", control);
    testing::internal::CaptureStderr();
    ScanSpoolTree(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: invalid VPrintD control file for lab1\n")
        << control;
    EXPECT_EQ(ListDir(dir), (Names{".history", ".status", "D1.a"}))
        << control;  // the data file waits for the next clean-up
    EXPECT_EQ(JobList.Count, 0);
  }
}

// Serves texts through a FIFO put in place of a file, one text per reader,
// so a test knows which read of the file gets which text.
class FifoServer {
 public:
  FifoServer(const std::string& path, std::vector<std::string> texts) : path_(path) {
    unlink(path.c_str());
    mkfifo(path.c_str(), 0644);
    watch_ = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch_, path.c_str(), IN_CLOSE_NOWRITE);
    thread_ = std::thread([this, texts] {
      for (const std::string& text : texts) {
        if (!served_.empty() && !ReaderClosed()) return;
        if (!Serve(text)) return;
        served_.push_back(text);
      }
    });
  }
  ~FifoServer() {
    thread_.join();
    close(watch_);
  }
  // The texts that a reader took (complete once the reads are over).
  std::vector<std::string> Served() {
    thread_.join();
    thread_ = std::thread([] {});
    return served_;
  }

 private:
  // Waits (at most 5 s) for a reader, then writes text to it and closes.
  bool Serve(const std::string& text) {
    int fd = -1;
    WaitFor([&] { return (fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
            std::chrono::seconds(5));
    if (fd < 0) return false;
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
  }
  // The reader of the text served last has closed the FIFO, so the next
  // text goes to a new reader.
  bool ReaderClosed() {
    pollfd entry{watch_, POLLIN, 0};
    char events[4096];
    return poll(&entry, 1, 5000) > 0 && read(watch_, events, sizeof events) > 0;
  }

  std::string path_;
  int watch_ = -1;
  std::vector<std::string> served_;
  std::thread thread_;
};

// A pass reads the printer list when it begins. An administrator who adds a
// printer just after that, and a user who queues to it at once, must not
// lose the job: it is judged by the list as it is when the job is checked.
TEST_F(ScanTest, AJobForAPrinterAddedAfterThePassReadTheListIsTaken) {
  std::string dir = sandbox_.PrinterDir("p1");
  QueueJob(dir, "1.a", "127.0.0.1 NIS D1.a bob");
  const std::string entry = "qp1 127.0.0.1,p1 /opt/vpxx/ppd/m.ppd NIS\n";
  FifoServer list(sandbox_.root() + "/site/M6zzprinters", {"", entry});
  testing::internal::CaptureStderr();
  ScanSpoolTree(false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(list.Served(), (Names{"", entry}));
  EXPECT_EQ(TaskControlFiles(), (Names{"C1.a"}));
  EXPECT_TRUE(FileExists(dir + "/C1.a"));
  EXPECT_TRUE(FileExists(dir + "/D1.a"));
}

class ReapTest : public ScanTest {
 protected:
  // A task whose "sender" is a child that ends with the given status.
  PrintLink* TaskEndingWith(const std::string& dir, const char* printer, const char* conn, int status) {
    PrintLink* record = AddJob(dir.c_str(), printer, "C1.a", "D1.a", conn);
    pid_t pid = fork();
    if (pid == 0 && status < 0) raise(-status);
    if (pid == 0) _exit(status);
    record->Pid = pid;
    WaitFor([&] {
      return kill(pid, 0) == 0 &&
             ReadFile("/proc/" + std::to_string(pid) + "/stat").find(" Z ") != std::string::npos;
    });
    return record;
  }
};

// The status text of a task that waits for its next attempt.
std::string Waiting(const std::string& reason, const char* seconds) {
  return reason + "will try again in " + seconds + " seconds\n";
}

TEST_F(ReapTest, EveryEndBeforeDeliveryKeepsTheJobAndShowsWhy) {
  struct Case {
    int status;  // negative: the sender is ended by that signal
    std::string expected;
  };
  const Case cases[] = {
      {kSenderRetry, Waiting("ERROR: Connection reset by peer\n", "0.3")},  // the sender's own reason
      {kSenderDelivered, Waiting("ERROR: the sender ended without delivering the job\n", "0.3")},
      {-SIGKILL, Waiting("ERROR: the sender was ended by signal 9\n", "0.3")},
  };
  for (const Case& c : cases) {
    std::string dir = sandbox_.PrinterDir("p1");
    QueueJob(dir, "1.a", "");
    WriteFile(dir + "/.status", "ERROR: Connection reset by peer\n");
    PrintLink* record = TaskEndingWith(dir, "127.0.0.1", "NIS", c.status);
    ProcessCompletedOrDeadTasks();
    ASSERT_EQ(JobList.Count, 1) << c.status;
    EXPECT_EQ(record->Pid, 0) << c.status;  // waiting for the next attempt
    EXPECT_EQ(ListDir(dir), (Names{".status", "C1.a", "D1.a"})) << c.status;
    EXPECT_EQ(ReadFile(dir + "/.status"), c.expected);
    DropTask(record);
  }
}

TEST_F(ReapTest, RetriesWaitAPauseThatGrowsAndTheReaperNeverLoops) {
  std::string dir = sandbox_.PrinterDir("p1");
  std::string device = dir + "/.no-such-device";  // every attempt fails at once
  sandbox_.AllowPrinter("p1", device, "DIRECT");
  QueueJob(dir, "1.a", device + " DIRECT D1.a bob");
  ScanSpoolTree(false);
  ASSERT_EQ(JobList.Count, 1);
  PrintLink* record = JobList.pHead;
  for (const char* seconds : {"0.3", "0.6", "1.2", "2.4"}) {
    ASSERT_TRUE(WaitFor([&] {
      ProcessCompletedOrDeadTasks();  // returns at once: one look per task
      return record->Pid == 0;
    }));
    EXPECT_EQ(ReadFile(dir + "/.status"), Waiting("ERROR: Can't open " + device + "\n", seconds));
    ProcessCompletedOrDeadTasks();  // the pause is not over: nothing is started
    EXPECT_EQ(record->Pid, 0);
    record->RetryAtMs = 0;  // skip the pause
    ProcessCompletedOrDeadTasks();
    EXPECT_GT(record->Pid, 0);
  }
  EXPECT_EQ(ListDir(dir), (Names{".status", "C1.a", "D1.a"}));
}

TEST_F(ReapTest, AJobRemovedWhileItWaitsReleasesItsTask) {
  std::string dir = sandbox_.PrinterDir("p1");
  QueueJob(dir, "1.a", "");
  PrintLink* record = TaskEndingWith(dir, "127.0.0.1", "NIS", kSenderRetry);
  ProcessCompletedOrDeadTasks();
  ASSERT_EQ(record->Pid, 0);
  unlink((dir + "/C1.a").c_str());
  unlink((dir + "/D1.a").c_str());
  ProcessCompletedOrDeadTasks();
  EXPECT_EQ(JobList.Count, 0);
  EXPECT_TRUE(WaitFor([&] {
    ProcessCompletedOrDeadTasks();
    return ReadFile(dir + "/.status") == "idle\n";
  }));
}

TEST_F(ReapTest, AFinishedSendersJobNameMayAlreadyBeUsedAgain) {
  std::string dir = sandbox_.PrinterDir("p1");
  TaskEndingWith(dir, "127.0.0.1", "NIS", 0);  // delivered, its files removed
  QueueJob(dir, "1.a", "a new job of the same name");
  ASSERT_TRUE(WaitFor([&] {
    ProcessCompletedOrDeadTasks();  // the done text is shown a moment first
    return JobList.Count == 0 && ReadFile(dir + "/.status") == "idle\n";
  }));
  EXPECT_EQ(ReadFile(dir + "/D1.a"), "data of 1.a");
  EXPECT_TRUE(FileExists(dir + "/C1.a"));
  EXPECT_EQ(ReadFile(dir + "/.status"), "idle\n");
}

TEST_F(ReapTest, AStoppedSenderIsStillAtWork) {
  std::string dir = sandbox_.PrinterDir("p1");
  sandbox_.AllowPrinter("p1", "127.0.0.1", "NIS");
  QueueJob(dir, "1.a", "127.0.0.1 NIS D1.a bob");
  ScanSpoolTree(false);
  ASSERT_EQ(JobList.Count, 1);
  pid_t sender = JobList.pHead->Pid;
  kill(sender, SIGSTOP);
  ASSERT_TRUE(WaitFor([&] {
    return ReadFile("/proc/" + std::to_string(sender) + "/stat").find(") T ") != std::string::npos;
  }));
  ProcessCompletedOrDeadTasks();
  ScanSpoolTree(false);
  EXPECT_EQ(TaskControlFiles(), (Names{"C1.a"}));
  EXPECT_EQ(JobList.pHead->Pid, sender);  // neither reaped nor doubled
  EXPECT_TRUE(FileExists(dir + "/C1.a"));
  kill(sender, SIGCONT);
}

TEST_F(ReapTest, DeviceFailuresKeepTheJob) {
  std::string dir = sandbox_.PrinterDir("p1");
  std::string fifo = dir + "/.device";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  sandbox_.AllowPrinter("p1", fifo, "DIRECT");
  QueueJob(dir, "1.a", fifo + " DIRECT D1.a bob");
  WriteFile(dir + "/D1.a", std::string(1 << 20, 'd'));
  std::thread reader([&] {  // goes away after a few bytes
    int fd = open(fifo.c_str(), O_RDONLY);
    char some[100];
    EXPECT_GT(read(fd, some, sizeof some), 0);
    close(fd);
  });
  ScanSpoolTree(false);
  reader.join();
  ASSERT_TRUE(WaitFor([&] {
    ProcessCompletedOrDeadTasks();
    return JobList.Count == 1 && JobList.pHead->Pid == 0;
  }));
  EXPECT_EQ(ReadFile(dir + "/.status"), Waiting("ERROR: Broken pipe\n", "0.3"));
  EXPECT_EQ(ListDir(dir), (Names{".device", ".status", "C1.a", "D1.a"}));
}

// An editor or a redirection rewrites the printer list in place, so for a
// moment it is empty or names other printers. Waiting jobs are neither sent
// nor removed; the reason is logged once, and they go out once the list
// names their printer again.
TEST_F(ScanTest, AJobWhosePrinterTheListDoesNotNameWaitsForIt) {
  std::string dir = sandbox_.PrinterDir("p1");
  sandbox_.AllowPrinter("p1", "192.0.2.9", "NIS");  // another destination of the same directory
  QueueJob(dir, "1.a", "127.0.0.1 NIS D1.a bob");
  testing::internal::CaptureStderr();
  ScanSpoolTree(false);
  ScanSpoolTree(false);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(test::Count(log, "/C1.a"), 1u) << log;
  EXPECT_TRUE(test::Has(log, kWaitUnlisted)) << log;
  EXPECT_EQ(ListDir(dir), (Names{".status", "C1.a", "D1.a"}));
  EXPECT_EQ(JobList.Count, 0);
  sandbox_.AllowPrinter("p1", "127.0.0.1", "NIS");
  ScanSpoolTree(false);
  EXPECT_EQ(TaskControlFiles(), (Names{"C1.a"}));
}

// The next job of a printer starts as soon as the previous one is
// delivered; its "done" text stays until then, and "idle" follows only when
// nothing else waits. Each delivered job adds a line to the history.
TEST_F(ScanTest, JobsGoBackToBackAndLeaveTheirHistory) {
  std::string dir = sandbox_.PrinterDir("p1");
  std::string fifo = sandbox_.root() + "/device";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  sandbox_.AllowPrinter("p1", fifo, "DIRECT");
  QueueJob(dir, "1.a", fifo + " DIRECT D1.a bob report%20one");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  QueueJob(dir, "2.b", fifo + " DIRECT D2.b ann");
  std::vector<std::string> delivered;
  std::thread reader([&] {
    for (int job = 0; job < 2; ++job) delivered.push_back(ReadFile(fifo));
  });
  auto reapSender = [&] {
    return WaitFor([&] {
      ProcessCompletedOrDeadTasks();
      return JobList.Count == 0 || JobList.pHead->Pid == 0;
    });
  };
  ScanSpoolTree(false);
  ASSERT_TRUE(reapSender());
  EXPECT_EQ(JobList.Count, 0);  // released at once: nothing holds the printer
  std::string done = ReadFile(dir + "/.status");
  EXPECT_NE(done, "idle\n");
  ScanSpoolTree(false);
  EXPECT_EQ(TaskControlFiles(), (Names{"C2.b"}));
  ASSERT_TRUE(reapSender());
  reader.join();
  EXPECT_EQ(delivered, (Names{"data of 1.a", "data of 2.b"}));
  EXPECT_TRUE(WaitFor([&] {
    ProcessCompletedOrDeadTasks();
    return ReadFile(dir + "/.status") == "idle\n";
  }));
  std::vector<HistoryEntry> history = ReadHistory(dir, 10);
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].job, "2.b");
  EXPECT_EQ(history[1].job, "1.a");
  EXPECT_EQ(history[1].owner, "bob");
  EXPECT_EQ(history[1].title, "report one");
  EXPECT_EQ(history[1].outcome, "delivered");
  EXPECT_EQ(history[1].bytes, 11u);
  EXPECT_EQ(history[1].attempts, 1);
  EXPECT_EQ(history[1].replies, done);
  EXPECT_GT(history[1].queued, 0);
  EXPECT_GE(history[1].finished, history[1].firstAttempt);
}

// Only failures after bytes reached the printer count towards holding a
// job; the limit is the queue's setting, 3 when none is set. A held job
// keeps its files, the printer's next job goes on, and a released job is in
// its place in queue order again.
TEST_F(ReapTest, AJobThatKeepsFailingAtThePrinterIsHeld) {
  constexpr int kFailedAfterReaching = 4;
  ASSERT_TRUE(SetHoldAfterAttempts(HoldAfterPath(PrinterListPath()), "qp2", 1));
  for (const char* name : {"p1", "p2"}) {
    std::string dir = sandbox_.PrinterDir(name);
    sandbox_.AllowPrinter(name, "127.0.0.1", "NIS");
    int limit = name == std::string("p2") ? 1 : kDefaultHoldAfterAttempts;
    const char* setting = name;
    QueueJob(dir, "1.a", "127.0.0.1 NIS D1.a bob");
    PrintLink* record = AddJob(dir.c_str(), "127.0.0.1", "C1.a", "D1.a", "NIS");
    auto senderEnds = [&](int status) {
      WriteFile(dir + "/.status", "ERROR: Connection reset by peer\n");  // the sender's reason
      pid_t pid = fork();
      if (pid == 0) _exit(status);
      record->Pid = pid;
      WaitFor([&] { return ReadFile("/proc/" + std::to_string(pid) + "/stat").find(" Z ") != std::string::npos; });
      ProcessCompletedOrDeadTasks();
    };
    senderEnds(kSenderRetry);  // refused: nothing reached the printer
    for (int failure = 1; failure < limit; ++failure) {
      senderEnds(kFailedAfterReaching);
      ASSERT_EQ(JobList.Count, 1) << setting;
      ASSERT_FALSE(IsHeld(dir, "C1.a")) << setting;
    }
    senderEnds(kFailedAfterReaching);
    EXPECT_EQ(JobList.Count, 0) << setting;
    HoldInfo info;
    ASSERT_TRUE(IsHeld(dir, "C1.a", &info)) << setting;
    std::string held = "held after " + std::to_string(limit) + " failed attempts: ERROR: Connection reset by peer";
    EXPECT_EQ(ReadFile(dir + "/.status"), held + "\n");
    ASSERT_EQ(ReadHistory(dir, 5).size(), 1u);
    EXPECT_EQ(ReadHistory(dir, 5)[0].outcome, "held");
    EXPECT_EQ(ReadHistory(dir, 5)[0].attempts, limit + 1);

    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QueueJob(dir, "2.b", "127.0.0.1 NIS D2.b bob");
    ScanSpoolTree(false);
    EXPECT_EQ(TaskControlFiles(), (Names{"C2.b"}));
    TearDown();  // the next job's sender is ended; its job stays queued
    ASSERT_TRUE(ReleaseJob(dir, "C1.a"));
    ScanSpoolTree(false);
    EXPECT_EQ(TaskControlFiles(), (Names{"C1.a"}));
    TearDown();
    for (const char* file : {"C1.a", "D1.a", "C2.b", "D2.b"}) unlink((dir + "/" + file).c_str());
  }
}

// A marker left by a held job that was removed meanwhile goes; a marker
// that another user planted holds nothing.
TEST_F(ScanTest, MarkersWithoutTheirJobGoAndPlantedOnesHoldNothing) {
  std::string dir = sandbox_.PrinterDir("p1");
  sandbox_.AllowPrinter("p1", "127.0.0.1", "NIS");
  ASSERT_TRUE(HoldJob(dir, "C9.gone", 3, "cut"));
  WriteFile(dir + "/elsewhere", "3\tplanted\n");
  ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), HeldMarkerPath(dir, "C1.a").c_str()), 0);
  QueueJob(dir, "1.a", "127.0.0.1 NIS D1.a bob");
  ScanSpoolTree(false);
  EXPECT_FALSE(FileExists(HeldMarkerPath(dir, "C9.gone")));
  EXPECT_EQ(TaskControlFiles(), (Names{"C1.a"}));
}

// Any user can make entries that the daemon must pass over. What it
// remembers of them stays bounded whatever their number, each is named
// once, and the memory of entries whose file is gone makes room for new ones.
TEST_F(ScanTest, WhatIsRememberedOfSkippedEntriesIsBounded) {
  std::string dir = sandbox_.PrinterDir("p1");
  auto plant = [&](const std::string& tag) {
    for (int i = 0; i < 5000; ++i)
      ASSERT_EQ(symlink("/nonexistent", (dir + "/C" + std::to_string(i) + tag).c_str()), 0);
  };
  plant(".junk");
  testing::internal::CaptureStderr();
  ScanSpoolTree(false);
  ScanSpoolTree(false);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_LE(RememberedSkippedEntries(), 4096u);
  EXPECT_EQ(test::Count(log, ".junk: not a regular file\n"), RememberedSkippedEntries());
  EXPECT_EQ(test::Count(log, "further ones are not named"), 1u);
  for (int i = 0; i < 5000; ++i) unlink((dir + "/C" + std::to_string(i) + ".junk").c_str());
  plant(".more");
  testing::internal::CaptureStderr();
  ScanSpoolTree(false);
  log = testing::internal::GetCapturedStderr();
  EXPECT_LE(RememberedSkippedEntries(), 4096u);
  EXPECT_EQ(test::Count(log, ".more: not a regular file\n"), 4096u);
}

}  // namespace
}  // namespace vprint
