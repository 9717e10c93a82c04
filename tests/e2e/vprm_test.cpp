// vprm as a process: an installation in a sandbox (the program in "app", the
// printer list beside it) and the spool tree under VPRINT_SYSROOT. Other users
// are real users of the system (vprm runs as them through setpriv), since
// vprm takes its user from its own user id.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/queuesite.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::FileExists;
using test::ListDir;
using test::ReadFile;
using test::RunResult;
using test::WriteFile;

class VprmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeDirs(sandbox_ / "bin");
    WriteFile(spoolDir_ + "/.status", "idle");
    // Open to every user, without the sticky bit: only vprm's owner rule
    // keeps users from removing one another's jobs here.
    chmod(spoolDir_.c_str(), 0777);
  }

  // A queued job: control file with the owner word (none when null) and,
  // unless dataGone, its data file.
  void Queue(const std::string& job, const char* owner, bool dataGone = false) {
    std::string words = "lab1host NIS D" + job + (owner ? std::string(" ") + owner : "");
    WriteFile(spoolDir_ + "/C" + job, words, 0666);
    if (!dataGone) WriteFile(spoolDir_ + "/D" + job, "%!PS\n", 0666);
  }

  // Runs vprm as root, or as another user (a name or a numeric id) through
  // setpriv. A whoami first in PATH that names root changes nothing.
  RunResult Vprm(const std::vector<std::string>& args, const std::string& user = "root") {
    WriteFile(sandbox_ / "bin/whoami", "#!/bin/sh\necho root\n", 0755);
    std::vector<std::string> argv;
    if (user != "root")
      argv = {"setpriv", "--reuid=" + user, "--regid=nogroup", "--clear-groups", "--inh-caps=-all"};
    const std::vector<std::string> vprm = sandbox_.Argv("vprm", args);
    argv.insert(argv.end(), vprm.begin(), vprm.end());
    test::RunOptions options = sandbox_.Options(
        {{"VPRINT_TIME_SCALE", "0.001"}, {"PATH", (sandbox_ / "bin") + ":" + std::getenv("PATH")}});
    options.cwd = sandbox_.path();
    return test::Run(argv, options);
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The spool directory line, then the removal lines in any order.
  void ExpectRemoved(const RunResult& result, std::vector<std::string> jobs, int status = 0) {
    std::vector<std::string> lines = Lines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), spoolDir_);
    std::vector<std::string> removed(lines.begin() + 1, lines.end());
    for (std::string& job : jobs) job = "removed " + job;
    std::sort(removed.begin(), removed.end());
    std::sort(jobs.begin(), jobs.end());
    EXPECT_EQ(removed, jobs);
    EXPECT_EQ(result.status, status);
  }
  std::vector<std::string> Left() { return ListDir(spoolDir_); }

  test::QueueSite sandbox_{"vprm"};
  std::string spoolDir_ = sandbox_.spoolDir();
};

TEST_F(VprmTest, DashRemovesAllJobsForRootAndOwnJobsForOthers) {
  struct Case {
    std::vector<std::string> args;
    const char* user;
    std::vector<std::string> removed;
    std::vector<std::string> left;
  } cases[] = {
      {{"lab1", "-"}, "root", {"1.a", "2.b", "3.c", "4.d"}, {".status"}},
      {{"lab1", "-x"}, "root", {"1.a", "2.b", "3.c", "4.d"}, {".status"}},
      {{"lab1", "-"}, "nobody", {"2.b"}, {".status", "C1.a", "C3.c", "C4.d", "D1.a", "D3.c", "D4.d"}},
      // only the named owner's jobs; for root and for that owner alike
      {{"lab1", "-", "daemon"}, "root", {"1.a"}, {".status", "C2.b", "C3.c", "C4.d", "D2.b", "D3.c", "D4.d"}},
      {{"lab1", "-", "daemon"},
       "nobody",
       {},
       {".status", "C1.a", "C2.b", "C3.c", "C4.d", "D1.a", "D2.b", "D3.c", "D4.d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " as " + c.user);
    Queue("1.a", "daemon");
    Queue("2.b", "nobody");
    Queue("3.c", "lp");
    Queue("4.d", nullptr);  // no owner word: only root takes it
    ExpectRemoved(Vprm(c.args, c.user), c.removed);
    EXPECT_EQ(Left(), c.left);
    for (const std::string& name : Left())
      if (name != ".status") unlink((spoolDir_ + "/" + name).c_str());
  }
}

TEST_F(VprmTest, NamedJobsOfTheUserAreRemoved) {
  Queue("5678.report.ps", "nobody");
  Queue("5679.other.ps", "daemon");
  Queue("5680.gone.ps", "nobody", /*dataGone=*/true);
  RunResult result = Vprm({"lab1", "5678.report.ps", "5679.other.ps", "5680.gone.ps", "9.nosuch"}, "nobody");
  // Another user's job and a job that is not queued are named, and the run fails.
  ExpectRemoved(result, {"5678.report.ps", "5680.gone.ps"}, 1);
  EXPECT_EQ(Left(), (std::vector<std::string>{".status", "C5679.other.ps", "D5679.other.ps"}));
  EXPECT_EQ(result.err,
            "Error: 5679.other.ps: not your job; jobs may be removed by their owner or by root\n"
            "Error: 9.nosuch: no such job in queue lab1\n");
  // Only own jobs named: a run a script can take as done.
  Queue("5681.mine.ps", "nobody");
  result = Vprm({"lab1", "5681.mine.ps"}, "nobody");
  ExpectRemoved(result, {"5681.mine.ps"});
  EXPECT_EQ(result.err, "");
}

// A real second user: the system's own whoami, and file removal with that
// user's rights in a spool directory open to everybody.
TEST_F(VprmTest, RealUserRemovesOnlyOwnJobs) {
  Queue("1.mine", "nobody");
  Queue("2.root", "root");
  ASSERT_EQ(chmod(spoolDir_.c_str(), 0777), 0);
  test::RunOptions options;
  options.env = {{"VPRINT_SYSROOT", sandbox_.path()}, {"VPRINT_TIME_SCALE", "0.001"}};
  options.cwd = "/";
  RunResult result = test::Run({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                sandbox_ / "site/app/vprm", "lab1", "-"},
                               options);
  ExpectRemoved(result, {"1.mine"});
  EXPECT_EQ(Left(), (std::vector<std::string>{".status", "C2.root", "D2.root"}));
}

// Without a daemon a print service's job (lp's files in a sticky directory)
// is beyond the user's own rights: vprm says so and fails.
TEST_F(VprmTest, JobTheUserCannotUnlinkWithoutADaemonFails) {
  Queue("1.viacups", "nobody");
  ASSERT_EQ(chmod(spoolDir_.c_str(), 01777), 0);
  for (const char* name : {"/C1.viacups", "/D1.viacups"})
    ASSERT_EQ(chown((spoolDir_ + name).c_str(), 7, 7), 0);
  RunResult result = Vprm({"lab1", "1.viacups"}, "nobody");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, spoolDir_ + "\n");
  EXPECT_EQ(result.err, "Error: 1.viacups: cannot remove the job: Operation not permitted\n");
  EXPECT_EQ(Left(), (std::vector<std::string>{".status", "C1.viacups", "D1.viacups"}));
}

TEST_F(VprmTest, JobNamesCannotReachOutsideTheSpoolDirectory) {
  // File names that a shell would act on are removed as the files they name.
  const std::string odd = "1.it's$(touch${IFS}pwned);touch`pwned2`\"";
  Queue(odd, "root");
  // Paths outside the directory, each with a readable control file that
  // names root, must stay whatever the argument.
  WriteFile(sandbox_ / "var/spool/Vantra/vpxx/Couter", "h NIS Douter root");
  WriteFile(sandbox_ / "var/spool/Vantra/vpxx/Douter", "x");
  test::MakeDirs(spoolDir_ + "/C");
  RunResult result = Vprm({"lab1", odd, "/../../outer", "../outer", "..", "outer x"});
  ExpectRemoved(result, {odd}, 1);
  EXPECT_EQ(result.err,
            "Error: /../../outer: no such job in queue lab1\nError: ../outer: no such job in queue lab1\n"
            "Error: ..: no such job in queue lab1\nError: outer x: no such job in queue lab1\n");
  EXPECT_EQ(Left(), (std::vector<std::string>{".status", "C"}));
  EXPECT_TRUE(FileExists(sandbox_ / "var/spool/Vantra/vpxx/Couter"));
  EXPECT_TRUE(FileExists(sandbox_ / "var/spool/Vantra/vpxx/Douter"));
  EXPECT_FALSE(FileExists(sandbox_ / "pwned"));
  EXPECT_FALSE(FileExists(sandbox_ / "pwned2"));
}

// Planted FIFOs and links named like control files are neither waited on nor
// followed: the planted owner word of a root-only file cannot make it count.
TEST_F(VprmTest, PlantedControlFilesNeitherStallNorSteerIt) {
  Queue("1.mine", "nobody");
  ASSERT_EQ(mkfifo((spoolDir_ + "/C2.fifo").c_str(), 0666), 0);
  WriteFile(sandbox_ / "rootonly", "h NIS D3.link nobody", 0600);
  ASSERT_EQ(symlink((sandbox_ / "rootonly").c_str(), (spoolDir_ + "/C3.link").c_str()), 0);
  WriteFile(spoolDir_ + "/D3.link", "x", 0666);
  RunResult result = Vprm({"lab1", "-"}, "nobody");
  ExpectRemoved(result, {"1.mine"});
  EXPECT_EQ(Left(), (std::vector<std::string>{".status", "C2.fifo", "C3.link", "D3.link"}));
  EXPECT_EQ(ReadFile(sandbox_ / "rootonly"), "h NIS D3.link nobody");
}

TEST_F(VprmTest, FailuresPrintTheirMessageAndFail) {
  const std::string usage =
      "The format is: vprm printer_name [-] [job_name ...] [username]\n"
      "ie: vprm A  -       ==> remove all from printer A\n"
      "    vprm A  -  user ==> remove all jobs owned by user\n"
      "    vprm A job ...  ==> remove job ...\n"
      "\nJobs may be removed by the owner of the jobs or by root.\n"
      "Job names may be obtained by running 'vpq printer_name'\n\n";
  struct Case {
    std::vector<std::string> args;
    const char* user;
    int status;
    std::string out, err;
  } cases[] = {
      {{"nosuch", "-"}, "root", 1, "", "Error: nosuch: unknown Vantra printer\n"},
      {{"lab1", "-"}, "54321", 1, "", "Error: unable to determine username\n"},  // an id without a name
      {{"nosuch"}, "root", 1, "", "Error: nosuch: unknown Vantra printer\n" + usage},
      {{"lab1"}, "root", 1, "", usage},
      {{}, "root", 1, "", usage},
      {{"--help"}, "nobody", 0, usage, ""},
      {{"broken", "-"}, "root", 1, "", "Error: invalid printer configuration file entry\n"},
  };
  const std::string list = sandbox_ / "site/M6zzprinters";
  WriteFile(list, ReadFile(list) + "broken h p.ppd\n");
  Queue("1.a", "root");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    RunResult result = Vprm(c.args, c.user);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
  unlink(list.c_str());
  RunResult noList = Vprm({"lab1", "-"});
  EXPECT_EQ(noList.status, 1);
  EXPECT_EQ(noList.err, "Error: couldn't open printer config file M6zzprinters\n");
  EXPECT_EQ(Left(), (std::vector<std::string>{".status", "C1.a", "D1.a"}));
}

}  // namespace
}  // namespace vprint
