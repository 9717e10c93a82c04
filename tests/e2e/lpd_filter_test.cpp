// The lpd input filter under a real BSD lpd of the test's own, fed by lpr:
// a request of several files goes through the front end's filter mode once
// per file and reaches the printer emulator as one job. lpd and lpr keep
// their configuration, spool and socket at fixed paths, so they run in a
// mount namespace of their own (tests/support/private_lpd.sh); where that
// cannot be made the test skips and says why.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/printservice_sandbox.hpp"

namespace vprint::test {
namespace {

constexpr char kAddress[] = "127.0.0.72";
constexpr char kStatusPort[] = "23573";
constexpr char kDataPort[] = "23574";
constexpr char kQueue[] = "vq";

class PrivateLpd {
 public:
  PrivateLpd(const std::string& dir, const std::string& appDir, const std::string& suiteQueue,
             const std::vector<std::pair<std::string, std::string>>& environment)
      : dir_(dir), environment_(environment) {
    MakeDirs(dir_);
    WriteFile(dir_ + "/printcap", std::string(kQueue) + "|the suite's queue " + suiteQueue +
                                      ":\\\n\t:lp=/dev/null:sd=/var/spool/lpd/" + kQueue +
                                      ":lf=/var/spool/lpd/" + kQueue + "/log:sh:mx#0:\\\n\t:if=" + appDir +
                                      "/VantraPrintvpxxLpd:\n");
    WriteFile(dir_ + "/config", suiteQueue + " " + appDir + "\n");
  }
  ~PrivateLpd() {
    for (pid_t pid : FindProcesses("lpd", "VPRINT_SYSROOT=" + Sysroot())) kill(pid, SIGKILL);
    holder_.reset();
  }
  PrivateLpd(const PrivateLpd&) = delete;
  PrivateLpd& operator=(const PrivateLpd&) = delete;

  // "" when lpd runs, else why it cannot run here.
  std::string Start() {
    if (getuid() != 0) return "lpd keeps its files at fixed paths and needs root to run on private ones";
    if (!FileExists("/usr/sbin/lpd") || Run({"sh", "-c", "command -v lpr && command -v nsenter"}).status != 0)
      return "lpd, lpr or nsenter is not installed (scripts/deps.sh installs lpr)";
    if (Run({"unshare", "-m", "true"}).status != 0) return "no mount namespace can be made here";
    RunOptions options;
    for (const auto& [name, value] : environment_) options.env[name] = value;
    holder_ = std::make_unique<Child>(
        std::vector<std::string>{"unshare", "-m", "--propagation", "private",
                                 SourcePath("tests/support/private_lpd.sh"), dir_, kQueue},
        options, dir_ + "/ns.out", dir_ + "/ns.err");
    if (!WaitFor([&] { return FileExists(dir_ + "/ready") || !holder_->Running(); }) || !holder_->Running())
      return "the private lpd did not start: " + ReadFile(dir_ + "/ns.err");
    return "";
  }

  // Runs lpr, lpq or lprm for the queue inside lpd's namespace.
  RunResult Client(const std::string& program, const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"nsenter", "-t",    std::to_string(holder_->pid()),
                                  "-m",      program, std::string("-P") + kQueue};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
  }
  RunResult Lpr(const std::vector<std::string>& args) const { return Client("lpr", args); }
  std::string Log() const { return ReadFile(dir_ + "/ns/spool/" + kQueue + "/log"); }

 private:
  std::string Sysroot() const {
    for (const auto& [name, value] : environment_)
      if (name == "VPRINT_SYSROOT") return value;
    return "";
  }

  std::string dir_;
  std::vector<std::pair<std::string, std::string>> environment_;
  std::unique_ptr<Child> holder_;
};

class LpdFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(suite_.emulatorReady()) << "the printer emulator did not start";
    suite_.WritePrinterList(
        {std::string("lab1 ") + kAddress + ",lab1 /opt/Vantra/vpxx/ppd/m.ppd LOCAL_NET NoGui"});
    test::Run({"cp", SourcePath("backend/VantraPrintvpxxLpd"), box().app() + "/VantraPrintvpxxLpd"});
    lpd_ = std::make_unique<PrivateLpd>(box().root() + "/lpd", box().app(), "lab1", suite_.Environment());
    const std::string whyNot = lpd_->Start();
    if (!whyNot.empty()) GTEST_SKIP() << "no private lpd: " << whyNot;
  }
  void TearDown() override { lpd_.reset(); }

  FrontEndSandbox& box() { return suite_.box(); }

  // The printer answers "busy" a few times first, so a job waits a moment.
  SuiteSandbox suite_{kAddress, kStatusPort, kDataPort, {"--busy", "6"}};
  std::unique_ptr<PrivateLpd> lpd_;
};

TEST_F(LpdFilterTest, ThreeFileRequestReachesThePrinterAsOneJob) {
  const std::vector<std::string> parts = {"%!PS\n% part one\n",
                                          "\x1b"
                                          "E part two\n",
                                          "part three\n"};
  std::vector<std::string> files;
  for (size_t i = 0; i < parts.size(); ++i) {
    files.push_back(box().root() + "/part" + std::to_string(i + 1));
    WriteFile(files.back(), parts[i]);
  }
  std::vector<std::string> args{"-J", "Three parts"};
  args.insert(args.end(), files.begin(), files.end());
  const RunResult queued = lpd_->Lpr(args);
  ASSERT_EQ(queued.status, 0) << queued.err;
  ASSERT_TRUE(WaitFor([&] { return suite_.ReceivedJobs().size() == 1; }, std::chrono::seconds(30)))
      << "lpd's log: " << lpd_->Log();
  EXPECT_EQ(suite_.ReceivedJobs()[0], parts[0] + parts[1] + parts[2]);
  // The request stays one job: nothing more arrives, and the suite's spool
  // empties.
  EXPECT_TRUE(
      WaitFor([&] { return box().JobFiles("lab1", 'C').empty() && box().JobFiles("lab1", 'D').empty(); }));
  EXPECT_EQ(suite_.ReceivedJobs().size(), 1u);
}

TEST_F(LpdFilterTest, LpqShowsTheRequestUntilThePrinterHasIt) {
  WriteFile(box().root() + "/memo.txt", "memo\n");
  const RunResult queued = lpd_->Lpr({"-J", "memo", box().root() + "/memo.txt"});
  ASSERT_EQ(queued.status, 0) << queued.err;
  // Each time lpq no longer lists the request, the printer must have it.
  int listed = 0;
  const bool received = WaitFor(
      [&] {
        const bool shown = Has(lpd_->Client("lpq", {}).out, "memo");
        const bool has = !suite_.ReceivedJobs().empty();
        if (shown) ++listed;
        EXPECT_TRUE(shown || has) << "lpd let the request go before the printer had it";
        return has && !shown;
      },
      std::chrono::seconds(30));
  ASSERT_TRUE(received) << "lpd's log: " << lpd_->Log();
  EXPECT_GT(listed, 0);
  EXPECT_EQ(suite_.ReceivedJobs()[0], "memo\n");
}

TEST_F(LpdFilterTest, LprmOfAWaitingRequestRemovesTheSuitesJob) {
  // No printer answers at the queue's address: the job waits.
  suite_.WritePrinterList({"lab1 127.0.0.79,lab1 /opt/Vantra/vpxx/ppd/m.ppd LOCAL_NET NoGui"});
  WriteFile(box().root() + "/memo.txt", "memo\n");
  ASSERT_EQ(lpd_->Lpr({"-J", "memo", box().root() + "/memo.txt"}).status, 0);
  ASSERT_TRUE(WaitFor([&] { return !box().JobFiles("lab1", 'C').empty(); })) << lpd_->Log();
  EXPECT_TRUE(Has(lpd_->Client("lpq", {}).out, "memo"));
  const RunResult removed = lpd_->Client("lprm", {"-"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_TRUE(WaitFor([&] { return box().JobFiles("lab1", 'C').empty() && box().JobFiles("lab1", 'D').empty(); }))
      << lpd_->Log();
  EXPECT_TRUE(WaitFor([&] { return !Has(lpd_->Client("lpq", {}).out, "memo"); }));
}

}  // namespace
}  // namespace vprint::test
