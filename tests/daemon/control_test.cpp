#include "daemon/control.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "common/pool.hpp"
#include "daemon/jobtable.hpp"
#include "spool/controlclient.hpp"
#include "spool/history.hpp"
#include "spool/hold.hpp"
#include "tests/daemon/sandbox.hpp"

namespace vprint {
namespace {

using test::ListDir;
using test::WriteFile;

constexpr uid_t kNobody = 65534;  // a user named "nobody" in the password database

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.AllowPrinter("lab1", "h", "NIS");  // the queue qlab1
    dir_ = sandbox_.PrinterDir("lab1");
  }
  void TearDown() override {
    while (JobList.Count > 0) DropTask(JobList.pHead);
  }
  void Queue(const std::string& job, const std::string& owner) {
    WriteFile(dir_ + "/C" + job, "h NIS D" + job + " " + owner);
    WriteFile(dir_ + "/D" + job, "%!PS\n");
  }

  test::SpoolSandbox sandbox_;
  std::string dir_;
};

// Every answer to a user's request, with what is left of the queue. The
// caller is whoever the kernel says; words that name someone else only make
// the request wrong.
TEST_F(ControlTest, UsersRemoveTheirOwnJobsAndRootAny) {
  struct Case {
    const char* request;
    uid_t caller;
    std::string answer;
    std::vector<std::string> left;
  } cases[] = {
      {"remove qlab1 2.root",
       kNobody,
       "error not your job\nend\n",
       {"C1.nobody", "C2.root", "D1.nobody", "D2.root"}},
      {"remove qlab1 2.root nobody",
       kNobody,
       "error bad request\nend\n",
       {"C1.nobody", "C2.root", "D1.nobody", "D2.root"}},
      {"remove qlab1 2.root root",
       0,
       "error bad request\nend\n",
       {"C1.nobody", "C2.root", "D1.nobody", "D2.root"}},
      {"remove qlab1 9.none",
       kNobody,
       "error no such job\nend\n",
       {"C1.nobody", "C2.root", "D1.nobody", "D2.root"}},
      {"remove qlab1 ../lab1/C1.nobody",
       0,
       "error no such job\nend\n",
       {"C1.nobody", "C2.root", "D1.nobody", "D2.root"}},
      {"remove qnone 1.nobody",
       0,
       "error unknown queue\nend\n",
       {"C1.nobody", "C2.root", "D1.nobody", "D2.root"}},
      {"release qlab1 1.nobody",
       kNobody,
       "error only root may release jobs\nend\n",
       {"C1.nobody", "C2.root", "D1.nobody", "D2.root"}},
      {"cancel qlab1 1.nobody",
       0,
       "error bad request\nend\n",
       {"C1.nobody", "C2.root", "D1.nobody", "D2.root"}},
      {"", 0, "error bad request\nend\n", {"C1.nobody", "C2.root", "D1.nobody", "D2.root"}},
      {"remove qlab1 1.nobody", kNobody, "ok\n1.nobody\nend\n", {"C2.root", "D2.root"}},
      {"remove qlab1 all", kNobody, "ok\n1.nobody\nend\n", {"C2.root", "D2.root"}},
      {"remove qlab1 2.root", 0, "ok\n2.root\nend\n", {"C1.nobody", "D1.nobody"}},
      {"remove qlab1 all", 0, "ok\n1.nobody\n2.root\nend\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.request) + " from " + std::to_string(c.caller));
    Queue("1.nobody", "nobody");
    Queue("2.root", "root");
    bool changed = false;
    std::string answer = AnswerControlRequest(c.request, c.caller, &changed);
    // "all" lists in directory order
    if (answer == "ok\n2.root\n1.nobody\nend\n") answer = "ok\n1.nobody\n2.root\nend\n";
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(changed, c.answer.rfind("ok", 0) == 0);
    std::vector<std::string> left;
    for (const std::string& name : ListDir(dir_))
      if (name[0] != '.') left.push_back(name);
    EXPECT_EQ(left, c.left);
    for (const std::string& name : left) unlink((dir_ + "/" + name).c_str());
  }
}

// Each removal leaves one line in the queue's history that names who asked.
TEST_F(ControlTest, RemovalIsRecordedWithTheUserWhoAsked) {
  Queue("1.nobody", "nobody");
  Queue("2.root", "root");
  ASSERT_EQ(AnswerControlRequest("remove qlab1 1.nobody", kNobody), "ok\n1.nobody\nend\n");
  ASSERT_EQ(AnswerControlRequest("remove qlab1 2.root", 0), "ok\n2.root\nend\n");
  std::vector<HistoryEntry> history = ReadHistory(dir_, 10);
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].job, "2.root");
  EXPECT_EQ(history[0].reason, "removed by root");
  EXPECT_EQ(history[1].job, "1.nobody");
  EXPECT_EQ(history[1].owner, "nobody");
  EXPECT_EQ(history[1].outcome, "removed");
  EXPECT_EQ(history[1].reason, "removed by nobody");
  EXPECT_EQ(history[1].bytes, 5u);
  EXPECT_GT(history[1].finished, 0);
}

// Only root releases a held job, and only one that is held.
TEST_F(ControlTest, RootReleasesHeldJobs) {
  Queue("7.held", "nobody");
  ASSERT_TRUE(HoldJob(dir_, "C7.held", 3, "connection cut"));
  struct Case {
    const char* request;
    uid_t caller;
    const char* answer;
    bool heldAfter;
  } cases[] = {
      {"release qlab1 7.held", kNobody, "error only root may release jobs\nend\n", true},
      {"release qlab1 9.none", 0, "error no such job\nend\n", true},
      {"release qlab1 7.held", 0, "ok\n7.held\nend\n", false},
      {"release qlab1 7.held", 0, "error the job is not held\nend\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(AnswerControlRequest(c.request, c.caller), c.answer);
    EXPECT_EQ(IsHeld(dir_, "C7.held"), c.heldAfter);
  }
  EXPECT_TRUE(test::FileExists(dir_ + "/C7.held"));
}

// A removed held job takes its marker along.
TEST_F(ControlTest, RemovedHeldJobLeavesNoMarker) {
  Queue("8.held", "nobody");
  ASSERT_TRUE(HoldJob(dir_, "C8.held", 3, "connection cut"));
  EXPECT_EQ(AnswerControlRequest("remove qlab1 8.held", kNobody), "ok\n8.held\nend\n");
  EXPECT_FALSE(test::FileExists(HeldMarkerPath(dir_, "C8.held")));
}

// A control file names its job's data file by name only: a data file of
// another writer is not taken along with it.
TEST_F(ControlTest, DataFileOfAnotherWriterStays) {
  Queue("3.mixed", "nobody");
  ASSERT_EQ(chown((dir_ + "/C3.mixed").c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(AnswerControlRequest("remove qlab1 3.mixed", kNobody), "ok\n3.mixed\nend\n");
  EXPECT_FALSE(test::FileExists(dir_ + "/C3.mixed"));
  EXPECT_TRUE(test::FileExists(dir_ + "/D3.mixed"));
}

// The job being sent is named to anyone who asks; removing it ends its
// sender, whose connection to the printer closes with it.
TEST_F(ControlTest, SendingJobIsNamedAndItsSenderEndsWhenRemoved) {
  Queue("4.sent", "nobody");
  Queue("5.next", "nobody");
  EXPECT_EQ(AnswerControlRequest("sending qlab1", kNobody), "ok\nend\n");
  pid_t sender = fork();
  ASSERT_GE(sender, 0);
  if (sender == 0) {
    pause();
    _exit(0);
  }
  PrintLink* record = AddJob(dir_.c_str(), "h", "C4.sent", "D4.sent", "NIS");
  ASSERT_NE(record, nullptr);
  record->Pid = sender;
  EXPECT_EQ(AnswerControlRequest("sending qlab1", kNobody), "ok\n4.sent\nend\n");
  EXPECT_EQ(AnswerControlRequest("remove qlab1 5.next", kNobody), "ok\n5.next\nend\n");
  EXPECT_EQ(waitpid(sender, nullptr, WNOHANG), 0);  // another job's removal leaves it alone
  EXPECT_EQ(AnswerControlRequest("remove qlab1 4.sent", kNobody), "ok\n4.sent\nend\n");
  int status = 0;
  ASSERT_EQ(waitpid(sender, &status, 0), sender);
  EXPECT_TRUE(WIFSIGNALED(status));
  // The job in progress counts the attempt its sender was making.
  std::vector<HistoryEntry> history = ReadHistory(dir_, 1);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].job, "4.sent");
  EXPECT_EQ(history[0].attempts, 1);
  EXPECT_EQ(history[0].reason, "removed by nobody");
}

// The socket end to end in one process: the client's request is answered
// for the user the kernel names (root here), and a silent client is dropped
// without holding up the others.
TEST_F(ControlTest, SocketAnswersForThePeer) {
  ASSERT_TRUE(OpenControlSocket());
  Queue("6.root", "root");
  int silent = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = ControlSocketPath();
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ControlAnswer answer;
  std::thread client([&] { answer = RemoveJobThroughDaemon("qlab1", "6.root"); });
  bool changed = false;
  for (int round = 0; round < 2000 && !changed; ++round) {
    changed = ServeControlRequests();
    usleep(1000);
  }
  client.join();
  close(silent);
  CloseControlSocket();
  EXPECT_TRUE(changed);
  EXPECT_EQ(answer.result, ControlResult::kOk);
  EXPECT_EQ(answer.lines, std::vector<std::string>{"6.root"});
  EXPECT_FALSE(test::FileExists(dir_ + "/C6.root"));
  EXPECT_FALSE(test::FileExists(dir_ + "/D6.root"));
}

TEST(ControlAnswerTest, CutOrForeignAnswersCountAsNoDaemon) {
  struct Case {
    const char* text;
    ControlResult result;
    const char* reason;
  } cases[] = {
      {"ok\nend\n", ControlResult::kOk, ""},
      {"error no such job\nend\n", ControlResult::kRefused, "no such job"},
      {"ok\n1.a\n", ControlResult::kNoDaemon, ""},
      {"ok\nend", ControlResult::kNoDaemon, ""},
      {"hello\nend\n", ControlResult::kNoDaemon, ""},
      {"", ControlResult::kNoDaemon, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ControlAnswer answer = ParseControlAnswer(c.text);
    EXPECT_EQ(answer.result, c.result);
    EXPECT_EQ(answer.reason, c.reason);
  }
}

}  // namespace
}  // namespace vprint
