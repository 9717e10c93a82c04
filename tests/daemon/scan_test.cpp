#include "daemon/scan.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "daemon/jobtable.hpp"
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
  WriteFile(dir + "/notes", "");
  WriteFile(dir + "/c12.a", "");  // the letter is compared case-sensitively
  WriteFile(dir + "/.keep", "");
  WriteFile(idleDir + "/.status", "old text");

  ScanSpoolTree(true);

  EXPECT_EQ(ListDir(dir), (Names{".keep", ".status", "C12.a", "D12.a"}));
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
  EXPECT_EQ(ListDir(dir), (Names{"D14.c", "notes"}));
  EXPECT_EQ(JobList.Count, 0);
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
    EXPECT_EQ(ListDir(dir), (Names{"D1.a"})) << control;  // the data file waits for the next clean-up
    EXPECT_EQ(JobList.Count, 0);
  }
}

class ReapTest : public ScanTest {
 protected:
  // A task whose "sender" is a child that ends with the given status.
  PrintLink* TaskEndingWith(const std::string& dir, const char* printer, const char* conn, int status) {
    PrintLink* record = AddJob(dir.c_str(), printer, "C1.a", "D1.a", conn);
    pid_t pid = fork();
    if (pid == 0) _exit(status);
    record->Pid = pid;
    WaitFor([&] {
      return kill(pid, 0) == 0 &&
             ReadFile("/proc/" + std::to_string(pid) + "/stat").find(" Z ") != std::string::npos;
    });
    return record;
  }
};

TEST_F(ReapTest, StatusOneWithBothFilesRestartsTheJob) {
  std::string dir = sandbox_.PrinterDir("p1");
  std::string device = dir + "/.device";
  ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
  QueueJob(dir, "1.a", "");
  std::string delivered;
  std::thread reader([&] { delivered = ReadFile(device); });
  PrintLink* record = TaskEndingWith(dir, device.c_str(), "DIRECT", 1);
  pid_t first = record->Pid;

  ProcessCompletedOrDeadTasks();
  reader.join();
  EXPECT_EQ(delivered, "data of 1.a");  // a new sender delivered the job
  ASSERT_EQ(JobList.Count, 1);
  EXPECT_NE(JobList.pHead->Pid, first);

  ASSERT_TRUE(WaitFor([&] { return !FileExists(dir + "/C1.a"); }));
  ASSERT_TRUE(WaitFor([&] {
    ProcessCompletedOrDeadTasks();
    return JobList.Count == 0;
  }));
  EXPECT_EQ(ReadFile(dir + "/.status"), "idle\n");
}

TEST_F(ReapTest, FailedEndsReleaseTheTaskAndRemoveTheJob) {
  struct Case {
    int status;
    bool dataFileGone;
  };
  for (const Case& c : {Case{1, true}, Case{2, false}}) {
    std::string dir = sandbox_.PrinterDir("p1");
    QueueJob(dir, "1.a", "");
    if (c.dataFileGone) unlink((dir + "/D1.a").c_str());
    TaskEndingWith(dir, "127.0.0.1", "NIS", c.status);
    ProcessCompletedOrDeadTasks();
    EXPECT_EQ(JobList.Count, 0) << c.status;
    EXPECT_EQ(ListDir(dir), (Names{".status"})) << c.status;
    EXPECT_EQ(ReadFile(dir + "/.status"), "idle\n");
  }
}

TEST_F(ReapTest, AFinishedSendersJobNameMayAlreadyBeUsedAgain) {
  std::string dir = sandbox_.PrinterDir("p1");
  TaskEndingWith(dir, "127.0.0.1", "NIS", 0);  // delivered, its files removed
  QueueJob(dir, "1.a", "a new job of the same name");
  ProcessCompletedOrDeadTasks();
  EXPECT_EQ(JobList.Count, 0);
  EXPECT_EQ(ReadFile(dir + "/D1.a"), "data of 1.a");
  EXPECT_TRUE(FileExists(dir + "/C1.a"));
  EXPECT_EQ(ReadFile(dir + "/.status"), "idle\n");
}

TEST_F(ReapTest, AKilledSenderReleasesItsTask) {
  std::string dir = sandbox_.PrinterDir("p1");
  sandbox_.AllowPrinter("p1", "127.0.0.1", "NIS");
  QueueJob(dir, "1.a", "127.0.0.1 NIS D1.a bob");
  ScanSpoolTree(false);
  ASSERT_EQ(JobList.Count, 1);
  ProcessCompletedOrDeadTasks();  // still waiting for the printer
  ASSERT_EQ(JobList.Count, 1);
  kill(JobList.pHead->Pid, SIGKILL);
  ASSERT_TRUE(WaitFor([&] {
    ProcessCompletedOrDeadTasks();
    return JobList.Count == 0;
  }));
  EXPECT_EQ(ListDir(dir), (Names{".status"}));
  EXPECT_EQ(ReadFile(dir + "/.status"), "idle\n");
}

}  // namespace
}  // namespace vprint
