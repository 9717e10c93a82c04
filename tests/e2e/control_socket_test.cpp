// Removing jobs through the root daemon's control socket, with real
// processes: the daemon runs as root, jobs lie in a sticky printer directory
// owned by the print service's user (lp), and the users who remove them are
// real users of the system (through setpriv and setresuid).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/daemon_sandbox.hpp"

namespace vprint::test {
namespace {

constexpr uid_t kLp = 7, kNobody = 65534;

class ControlSocketTest : public ::testing::Test {
 protected:
  explicit ControlSocketTest(const char* timeScale = "0.02") : sandbox_(timeScale) {}
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to play other users";
    chmod(sandbox_.root().c_str(), 0755);
    dir_ = sandbox_.PrinterDir("lab1");
    chmod(dir_.c_str(), 01777);
    WriteFile(sandbox_.root() + "/site/app/vprm", ReadFile(BinPath("vprm")), 0755);
  }

  // A job as a print service queues it: both files belong to lp, the
  // control file names the user who asked for it.
  void QueueAsLp(const std::string& job, const std::string& owner, const std::string& destination,
                 const std::string& data = "%!PS\n") {
    sandbox_.QueueJob("lab1", job, data, destination + " NIS D" + job + " " + owner);
    for (const std::string& name : {"C" + job, "D" + job})
      ASSERT_EQ(chown((dir_ + "/" + name).c_str(), kLp, kLp), 0);
  }
  bool Queued(const std::string& job) const { return FileExists(dir_ + "/C" + job); }

  RunResult VprmAsNobody(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {
        "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", sandbox_.root() + "/site/app/vprm",
        "qlab1"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.env = sandbox_.env();
    options.cwd = "/";
    return test::Run(argv, options);
  }

  // Sends one request line as the user uid from a process of that user,
  // the way any program could, and returns the daemon's answer.
  std::string AskAs(uid_t uid, const std::string& request) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(uid, uid, uid) != 0) _exit(1);
      int sock = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", SocketPath().c_str());
      if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
      std::string line = request + "\n";
      if (write(sock, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
      char buffer[4096];
      for (ssize_t got; (got = read(sock, buffer, sizeof buffer)) > 0;)
        if (write(fds[1], buffer, static_cast<size_t>(got)) != got) _exit(4);
      _exit(0);
    }
    close(fds[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return answer;
  }
  std::string SocketPath() const { return sandbox_.SpoolRoot() + "/.VPrintD.sock"; }
  bool StartDaemon() {
    return sandbox_.StartDaemon() && WaitFor([&] { return FileExists(SocketPath()); });
  }

  DaemonSandbox sandbox_;
  std::string dir_;
};

// The user's own job, queued by lp, goes; another user's job stays whatever
// the client claims, and nobody can unlink either file alone.
TEST_F(ControlSocketTest, UserRemovesOwnPrintServiceJobAndNoOtherOne) {
  // No printer answers at this address: the jobs wait in the queue.
  QueueAsLp("1.mine", "nobody", "127.0.3.9");
  QueueAsLp("2.theirs", "daemon", "127.0.3.9");
  ASSERT_TRUE(StartDaemon()) << sandbox_.DaemonErrors();
  struct stat info {};
  ASSERT_EQ(stat(SocketPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666u);

  RunResult theirs = VprmAsNobody({"2.theirs"});
  EXPECT_EQ(theirs.status, 1);
  EXPECT_EQ(theirs.err, "Error: 2.theirs: not your job; jobs may be removed by their owner or by root\n");
  EXPECT_EQ(AskAs(kNobody, "remove qlab1 2.theirs"), "error not your job\nend\n");
  EXPECT_EQ(AskAs(kNobody, "remove qlab1 2.theirs daemon"), "error bad request\nend\n");
  EXPECT_EQ(AskAs(kNobody, "release qlab1 2.theirs"), "error only root may release jobs\nend\n");
  EXPECT_TRUE(Queued("2.theirs"));
  EXPECT_TRUE(Queued("1.mine"));

  RunResult mine = VprmAsNobody({"1.mine"});
  EXPECT_EQ(mine.status, 0) << mine.err;
  EXPECT_EQ(mine.out, dir_ + "\nremoved 1.mine\n");
  EXPECT_FALSE(Queued("1.mine"));
  EXPECT_FALSE(FileExists(dir_ + "/D1.mine"));
  EXPECT_TRUE(Queued("2.theirs"));
  EXPECT_TRUE(FileExists(dir_ + "/D2.theirs"));

  EXPECT_EQ(AskAs(kNobody, "remove qlab1 all"), "ok\nend\n");  // none of nobody's jobs is left
  EXPECT_TRUE(Queued("2.theirs"));
  RunResult gone = VprmAsNobody({"1.mine"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "Error: 1.mine: no such job in queue qlab1\n");
}

// Only root releases a held job, with vpadmin, while the daemon serves; the
// job stays queued and its marker is gone.
TEST_F(ControlSocketTest, RootReleasesAHeldJobWhileTheDaemonServes) {
  WriteFile(sandbox_.root() + "/site/app/vpadmin", ReadFile(BinPath("vpadmin")), 0755);
  const std::string marker = dir_ + "/.held.C4.held";
  WriteFile(marker, "3\tcut\n");
  QueueAsLp("4.held", "nobody", "127.0.3.9");
  ASSERT_TRUE(StartDaemon()) << sandbox_.DaemonErrors();
  RunOptions options;
  options.env = sandbox_.env();
  const std::string vpadmin = sandbox_.root() + "/site/app/vpadmin";
  RunResult refused = test::Run(
      {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", vpadmin, "release", "qlab1", "4.held"},
      options);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "vpadmin: only root may release jobs\n");
  EXPECT_EQ(AskAs(kNobody, "release qlab1 4.held"), "error only root may release jobs\nend\n");
  EXPECT_TRUE(FileExists(marker));

  RunResult released = test::Run({vpadmin, "release", "qlab1", "4.held"}, options);
  EXPECT_EQ(released.status, 0) << released.err;
  EXPECT_EQ(released.out, "released 4.held\n");
  EXPECT_FALSE(FileExists(marker));
  EXPECT_TRUE(Queued("4.held"));
  EXPECT_EQ(AskAs(0, "release qlab1 4.held"), "error the job is not held\nend\n");
}

// At the real pace a stalled printer holds a sender for far longer than the
// test waits: only the daemon's removal can end it in time.
class RealPaceControlSocketTest : public ControlSocketTest {
 protected:
  RealPaceControlSocketTest() : ControlSocketTest("1") {}
};

// A job that is being sent is named as such, and its removal ends the
// sender that sends it (its connection closes with it) while the daemon
// serves on.
TEST_F(RealPaceControlSocketTest, RemovingTheJobBeingSentEndsItsSender) {
  // The printer stops reading early, so the sender is caught mid-job.
  Emulator& printer = sandbox_.AddEmulator(4, {"--stall-after", "4096"});
  QueueAsLp("3.big", "nobody", printer.address(), JobBytes(4 << 20));
  ASSERT_TRUE(StartDaemon()) << sandbox_.DaemonErrors();
  ASSERT_TRUE(WaitFor([&] { return printer.Logged("connect 1"); })) << printer.Events();
  ASSERT_TRUE(WaitFor([&] { return AskAs(kNobody, "sending qlab1") == "ok\n3.big\nend\n"; }));
  ASSERT_EQ(sandbox_.Daemons().size(), 2u);  // the daemon and the sender

  RunResult removed = VprmAsNobody({"-"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, dir_ + "\nremoved 3.big\n");
  EXPECT_TRUE(sandbox_.JobGone("lab1", "3.big"));
  EXPECT_TRUE(WaitFor([&] { return sandbox_.Daemons().size() == 1; }));
  // The daemon forgets the task when it reaps the ended sender.
  EXPECT_TRUE(WaitFor([&] { return AskAs(kNobody, "sending qlab1") == "ok\nend\n"; }));
  EXPECT_EQ(sandbox_.ServingDaemons().size(), 1u);
}

}  // namespace
}  // namespace vprint::test
