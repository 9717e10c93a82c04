// vpadmin as the administrator runs it: the installed program in an
// application directory of a sandbox VPRINT_SYSROOT, adding, removing,
// listing and checking queues of the printer list beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/testsupport.hpp"

namespace vprint::test {
namespace {

// Returns the permission bits including setuid, setgid and sticky (mask 07777), or -1 when stat
// fails, so a missing file never matches an expected mode.
int ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Each test gets a sandbox with the application directory, and an admin directory holding a model
// PPD and a settings file; vpadmin runs with admin as its working directory, so relative names
// such as model.ppd resolve there.
class VpadminTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(app());
    MakeDirs(root_ / "admin");
    WriteFile(app("vpadmin"), ReadFile(BinPath("vpadmin")), 0755);
    WriteFile(root_ / "admin/model.ppd", ReadFile(FixturePath("ppd/basic.ppd")));
    WriteFile(root_ / "admin/settings", "0[1] 2 0\n");
  }
  std::string app(const std::string& name = "") const {
    // With no name this is the application directory itself; app("ppd/model.ppd") is that path
    // inside it.
    return root_ / ("opt/Vantra/vpxx" + (name.empty() ? "" : "/" + name));
  }
  std::string list() const { return root_ / "opt/Vantra/M6zzprinters"; }
  // Each queue has its own spool directory under var/spool/Vantra/vpxx.
  std::string spool(const std::string& queue) const { return root_ / ("var/spool/Vantra/vpxx/" + queue); }

  // As in the hold-after tests, a prefix such as setpriv wraps the program, and VPRINT_SYSROOT
  // keeps it inside the sandbox.
  RunResult Vpadmin(std::vector<std::string> arguments, const std::vector<std::string>& prefix = {}) const {
    arguments.insert(arguments.begin(), app("vpadmin"));
    arguments.insert(arguments.begin(), prefix.begin(), prefix.end());
    RunOptions options;
    options.env["VPRINT_SYSROOT"] = root_.path();
    options.cwd = root_ / "admin";
    return test::Run(arguments, options);
  }

  TempDir root_;
};

TEST_F(VpadminTest, AddWritesTheLineThePpdTheSpoolDirectoryAndTheSettings) {
  // An earlier default, and an entry continued on a second line, stay in place.
  const std::string before =
      "old 10.0.0.9,old /x/ppd/o.ppd NIS Default\nwide 10.0.0.8 \\\n /x/ppd/w.ppd NIS\n";
  // Mode 0640 is set so the check below can show that rewriting the list keeps it.
  WriteFile(list(), before, 0640);
  const RunResult add = Vpadmin({"add", "lab1", "--address", "127.0.0.1", "--ppd", "model.ppd", "--banner",
                                 "start", "--no-menus", "--default", "--settings", "settings"});
  ASSERT_EQ(add.status, 0) << add.out << add.err;
  // The expected line: the address followed by ",lab1", the PPD copied into the application's ppd
  // folder, LOCAL_NET for --address, NoGui for --no-menus, BannerPageAtBeginning for --banner
  // start, and Default last.
  const std::string line =
      "lab1 127.0.0.1,lab1 " + app("ppd/model.ppd") + " LOCAL_NET NoGui BannerPageAtBeginning Default\n";
  // The new default takes the Default word off "old", the continued "wide" entry is kept byte for
  // byte, and the new line is appended.
  EXPECT_EQ(ReadFile(list()),
            "old 10.0.0.9,old /x/ppd/o.ppd NIS\nwide 10.0.0.8 \\\n /x/ppd/w.ppd NIS\n" + line);
  EXPECT_EQ(ModeOf(list()), 0640);  // the list keeps its mode
  EXPECT_EQ(ReadFile(app("ppd/model.ppd")), ReadFile(FixturePath("ppd/basic.ppd")));
  // 01777 is a world-writable directory with the sticky bit, so users can add jobs but not remove
  // each other's files.
  EXPECT_EQ(ModeOf(spool("lab1")), 01777);
  EXPECT_EQ(ReadFile(app("settings/lab1")), "0[1] 2 0\n");
  // The status file is made with the queue, before any user could plant one.
  EXPECT_EQ(ReadFile(spool("lab1") + "/.status"), "idle");
  EXPECT_EQ(ModeOf(spool("lab1") + "/.status"), 0644);
  // .config records the queue name and the application directory, separated by a space.
  EXPECT_EQ(ReadFile(spool("lab1") + "/.config"), "lab1 " + app() + "\n");
  EXPECT_TRUE(Has(add.out, "lpadmin -p lab1 -E -v vprint:/lab1")) << add.out;
  EXPECT_TRUE(Has(add.out, "queue old is no longer the default")) << add.out;
  // Only the lock file, the list and the application directory remain, so no temporary file is
  // left beside the list after the rewrite.
  EXPECT_EQ(ListDir(root_ / "opt/Vantra"),
            (std::vector<std::string>{".M6zzprinters.lock", "M6zzprinters", "vpxx"}));

  const std::string fifo = root_ / "lp0";
  // A FIFO counts as a device for --device and yields the DIRECT type; --server yields SERVER and
  // --banner end yields BannerPageAtEnd.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(Vpadmin({"add", "front", "--device", fifo, "--ppd", "model.ppd"}).status, 0);
  ASSERT_EQ(Vpadmin({"add", "relay", "--server", "office", "--ppd", "model.ppd", "--banner", "end"}).status,
            0);
  // The three new lines must follow each other in the order the adds ran.
  EXPECT_TRUE(Has(ReadFile(list()), line + "front " + fifo + ",front " + app("ppd/model.ppd") + " DIRECT\n" +
                                        "relay office,relay " + app("ppd/model.ppd") +
                                        " SERVER BannerPageAtEnd\n"));
  EXPECT_EQ(Vpadmin({"check"}).status, 1);  // the two old entries name PPDs that are not there
}

TEST_F(VpadminTest, RefusedAddsChangeNothing) {
  // A single valid entry that every refused command must leave unchanged.
  const std::string before = "lab1 127.0.0.1,lab1 " + app("ppd/model.ppd") + " LOCAL_NET\n";
  WriteFile(list(), before);
  WriteFile(root_ / "admin/plain", "not a device\n");
  // Each entry is refused for a different reason: duplicate queue, a name with a path in it, an
  // unresolvable host, an address with a space, a plain file as a device, two destinations, a
  // missing PPD, an explicit type, an unknown banner position, a comma in a server name, and
  // removal of an unknown queue.
  const std::vector<std::vector<std::string>> refused = {
      {"add", "lab1", "--address", "127.0.0.2", "--ppd", "model.ppd"},          // exists already
      {"add", "../up", "--address", "127.0.0.2", "--ppd", "model.ppd"},         // not a queue name
      {"add", "q", "--address", "no-such-host.invalid", "--ppd", "model.ppd"},  // does not resolve
      {"add", "q", "--address", "127.0.0.2 Default", "--ppd", "model.ppd"},     // would add a word
      {"add", "q", "--device", "plain", "--ppd", "model.ppd"},                  // not a device
      {"add", "q", "--address", "127.0.0.2", "--device", "plain", "--ppd", "model.ppd"},
      {"add", "q", "--address", "127.0.0.2", "--ppd", "missing.ppd"},  // no PPD
      {"add", "q", "--address", "127.0.0.2", "--ppd", "model.ppd", "--type", "DIRECT"},
      {"add", "q", "--address", "127.0.0.2", "--ppd", "model.ppd", "--banner", "middle"},
      {"add", "q", "--server", "a,b", "--ppd", "model.ppd"},
      {"remove", "nosuch"},
  };
  for (const auto& arguments : refused) {
    const RunResult run = Vpadmin(arguments);
    EXPECT_EQ(run.status, 1) << arguments[1] << " " << arguments[3] << run.out;
    EXPECT_TRUE(Has(run.err, "vpadmin: ")) << run.err;
    // The list is checked after every run, so a refusal that wrote even part of the list fails at
    // that case.
    EXPECT_EQ(ReadFile(list()), before);
  }
  EXPECT_FALSE(FileExists(spool("q")));
  // The rejected name ../up created nothing one level above the application directory.
  EXPECT_FALSE(FileExists(root_ / "opt/Vantra/up"));
  // Malformed command lines are told apart from refusals: they end with status 2 and print the
  // usage text.
  for (const auto& arguments : std::vector<std::vector<std::string>>{{},
                                                                     {"add"},
                                                                     {"add", "q", "--colour", "red"},
                                                                     {"add", "q", "--ppd"},
                                                                     {"remove"},
                                                                     {"list", "x"},
                                                                     {"frob"}}) {
    const RunResult run = Vpadmin(arguments);
    EXPECT_EQ(run.status, 2) << (arguments.empty() ? "" : arguments[0]);
    EXPECT_TRUE(Has(run.err, "usage: vpadmin add QUEUE")) << run.err;
  }
}

// A user prepared the files the administrator names: links to root's
// files, a path that leads out of the folder, a FIFO. None is published.
TEST_F(VpadminTest, AddPublishesNoFileThatIsNotWhatItClaims) {
  // The sandbox gets its own etc/shadow, mode 0600; the links in admin point to it.
  MakeDirs(root_ / "etc");
  const std::string shadow = root_ / "etc/shadow";
  WriteFile(shadow, "root:$6$salt$hash:19000:0:99999:7:::\n", 0600);
  ASSERT_EQ(symlink(shadow.c_str(), (root_ / "admin/printer.ppd").c_str()), 0);
  ASSERT_EQ(symlink(shadow.c_str(), (root_ / "admin/linked").c_str()), 0);
  ASSERT_EQ(mkfifo((root_ / "admin/fifo.ppd").c_str(), 0666), 0);
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  // Each message names the path as the administrator gave it, joined to the working directory,
  // with ".." left unresolved.
  const Case cases[] = {
      {{"--ppd", "printer.ppd"}, root_ / "admin/printer.ppd is a symbolic link: name the file itself"},
      {{"--ppd", "../etc/shadow"}, root_ / "admin/../etc/shadow is not a PPD file"},
      {{"--ppd", "fifo.ppd"}, root_ / "admin/fifo.ppd is not a regular file"},
      {{"--ppd", "model.ppd", "--settings", "linked"}, root_ / "admin/linked is a symbolic link"},
      {{"--ppd", "model.ppd", "--settings", "../etc/shadow"},
       root_ / "admin/../etc/shadow is not a settings file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"add", "q", "--address", "127.0.0.2"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RunResult run = Vpadmin(arguments);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_TRUE(Has(run.err, "vpadmin: " + c.message)) << run.err;
    // No refused case adds a line for q to the list.
    EXPECT_FALSE(Has(ReadFile(list()), "q 127.0.0.2"));
  }
  // Any entry in the ppd or settings folder must be model.ppd, so none of the refused files was
  // copied in.
  for (const std::string& folder : {app("ppd"), app("settings")})
    for (const std::string& name : ListDir(folder)) EXPECT_EQ(name, "model.ppd") << folder;
  EXPECT_FALSE(FileExists(app("settings/q")));
}

TEST_F(VpadminTest, OnlyRootChangesTheListAnyoneListsAndChecks) {
  // Running as user 65534 through setpriv needs root, so the test is skipped otherwise.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  WriteFile(list(), "");
  ASSERT_EQ(Vpadmin({"add", "lab1", "--address", "127.0.0.1", "--ppd", "model.ppd"}).status, 0);
  const std::string before = ReadFile(list());
  // The sandbox root is opened so the unprivileged user can reach the program and the list.
  chmod(root_.path().c_str(), 0755);
  const std::vector<std::string> nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  // update counts as a change to the list, like add and remove.
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"add", "q", "--address", "127.0.0.2", "--ppd", "model.ppd"}, {"remove", "lab1"}, {"update"}}) {
    const RunResult run = Vpadmin(arguments, nobody);
    EXPECT_EQ(run.status, 1) << arguments[0];
    EXPECT_EQ(run.err, "vpadmin: only root may change the printer list\n");
  }
  EXPECT_EQ(ReadFile(list()), before);
  // Reading commands stay open to every user.
  EXPECT_EQ(Vpadmin({"list"}, nobody).status, 0);
  EXPECT_EQ(Vpadmin({"check"}, nobody).status, 0);
}

TEST_F(VpadminTest, RemoveKeepsTheOtherLinesAndRefusesWhileJobsWait) {
  WriteFile(list(), "");
  for (const char* queue : {"a", "b", "c"})
    ASSERT_EQ(Vpadmin({"add", queue, "--address", "127.0.0.1", "--ppd", "model.ppd"}).status, 0);
  const std::string all = ReadFile(list());
  // Queue b gets one waiting job: the control file names its data file D12.job.
  WriteFile(spool("b") + "/C12.job", "127.0.0.1 LOCAL_NET D12.job ann");
  WriteFile(spool("b") + "/D12.job", "data");
  WriteFile(spool("b") + "/.status", "idle\n");

  const RunResult listed = Vpadmin({"list"});
  ASSERT_EQ(listed.status, 0);
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 4) << listed.out;  // heading and 3 queues
  // The spacing in the expected text fixes the column layout of the list.
  EXPECT_TRUE(Has(listed.out, "b            127.0.0.1                LOCAL_NET 1")) << listed.out;
  EXPECT_TRUE(Has(listed.out, "status: idle\n")) << listed.out;
  // A printer's reply is shown the way vpq shows it: controls made visible.
  WriteFile(spool("b") + "/.status", "ERROR: \x1b[2Jgone\nnext\n");
  // ESC is shown as ^[ and the newline becomes "/", so a reply stays on one line.
  EXPECT_TRUE(Has(Vpadmin({"list"}).out, "status: ERROR: ^[[2Jgone/next\n"));

  // A queue with jobs is not removed, and the list stays as it was.
  const RunResult refused = Vpadmin({"remove", "b"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Has(refused.err, "jobs waiting")) << refused.err;
  EXPECT_EQ(ReadFile(list()), all);

  const RunResult forced = Vpadmin({"remove", "b", "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  const std::string lineB = "b 127.0.0.1,b " + app("ppd/model.ppd") + " LOCAL_NET\n";
  std::string expected = all;
  // Only b's line disappears; a and c keep their order.
  expected.erase(expected.find(lineB), lineB.size());
  EXPECT_EQ(ReadFile(list()), expected);
  // --force also removes the queue's spool directory with its jobs.
  EXPECT_FALSE(FileExists(spool("b")));
  // Queue a has no jobs, so it is removed without --force.
  ASSERT_EQ(Vpadmin({"remove", "a"}).status, 0);
  EXPECT_EQ(ReadFile(list()), "c 127.0.0.1,c " + app("ppd/model.ppd") + " LOCAL_NET\n");
}

TEST_F(VpadminTest, CheckReportsWhatTheSuiteWouldRejectOrMisread) {
  MakeDirs(app("ppd"));
  WriteFile(app("ppd/model.ppd"), ReadFile(FixturePath("ppd/basic.ppd")));
  MakeDirs(spool("good"));
  const std::string ppd = app("ppd/model.ppd");
  // The numbered comments give each line's number in the list, the number the expected messages
  // refer to.
  WriteFile(list(),
            "good 127.0.0.1,good " + ppd +
                " NIS Default\n"  // 1
                "\n"              // 2
                "# a comment " +
                ppd +
                " NIS\n"  // 3
                "short 127.0.0.1 " +
                ppd +
                "\n"  // 4
                "typo 127.0.0.1,good " +
                ppd +
                " LOCALNET Tray3\n"  // 5
                "good 127.0.0.1,good " +
                ppd +
                " NIS\n"                                                 // 6
                "lost 127.0.0.1 /nowhere/ppd/x.ppd NIS DefaultTray\n");  // 7
  const RunResult run = Vpadmin({"check"});
  EXPECT_EQ(run.status, 1);
  const std::string at = list() + ":";
  for (const std::string& expected :
       {at + "3: there are no comment lines", at + "3: unknown connection type \"" + ppd + "\"",
        at + "4: fewer than four words", at + "5: unknown connection type \"LOCALNET\"",
        at + "5: unknown option word \"Tray3\"", at + "6: queue good appears again",
        at + "7: PPD file /nowhere/ppd/x.ppd is missing", at + "7: \" Default\" inside another word",
        at + "7: a second default queue"})
    EXPECT_TRUE(Has(run.out, expected)) << expected << "\n" << run.out;
  EXPECT_FALSE(Has(run.out, at + "1:")) << run.out;

  WriteFile(list(), "good 127.0.0.1,good " + ppd + " NIS Default\n");
  const RunResult clean = Vpadmin({"check"});
  EXPECT_EQ(clean.status, 0) << clean.out;
  // With no problems check exits 0 and prints only the count.
  EXPECT_EQ(clean.out, "1 entries, 0 problems\n");
}

TEST_F(VpadminTest, UpdateCreatesAMissingList) {
  const RunResult run = Vpadmin({"update"});
  ASSERT_EQ(run.status, 0) << run.err;
  // A missing list is created empty and the message says so.
  EXPECT_EQ(run.out, "created the printer list " + list() + "\n");
  EXPECT_EQ(ReadFile(list()), "");
  WriteFile(list(), "kept\n");
  // An existing list is left as it is, with a different message.
  EXPECT_EQ(Vpadmin({"update"}).out, "printer list " + list() + "\n");
  EXPECT_EQ(ReadFile(list()), "kept\n");
}

// Without a daemon root releases a held job by removing its marker; the
// job stays queued. Every refusal fails with a message.
TEST_F(VpadminTest, ReleasePutsAHeldJobBackWithoutADaemon) {
  WriteFile(list(), "lab1 127.0.0.1,lab1 " + app("ppd/m.ppd") + " NIS\n");
  MakeDirs(spool("lab1"));
  WriteFile(spool("lab1") + "/C1.a", "127.0.0.1 NIS D1.a bob");
  WriteFile(spool("lab1") + "/D1.a", "x");
  const std::string marker = spool("lab1") + "/.held.C1.a";
  // The marker holds the failure count and a reason, separated by a tab.
  WriteFile(marker, "3\tcut\n");
  struct Case {
    std::vector<std::string> args, prefix;
    int status;
    std::string out, err;
  } cases[] = {
      {{"release", "lab1", "1.a"}, {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"}, 1, "",
       "vpadmin: only root may release jobs\n"},
      {{"release", "nosuch", "1.a"}, {}, 1, "", "vpadmin: no queue nosuch in " + list() + "\n"},
      {{"release", "lab1", "../x"}, {}, 1, "", "vpadmin: no job ../x in queue lab1\n"},
      {{"release", "lab1", "1.a"}, {}, 0, "released 1.a\n", ""},
      {{"release", "lab1", "1.a"}, {}, 1, "", "vpadmin: job 1.a of queue lab1 is not held\n"},
  };
  // Cases run in order: the fourth releases the job, so the fifth then finds it not held.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    // Without root the setpriv case is skipped and the others still run.
    if (geteuid() != 0 && !c.prefix.empty()) continue;
    const RunResult result = Vpadmin(c.args, c.prefix);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
  // Release removes only the marker; the control file stays, so the job stays queued.
  EXPECT_FALSE(FileExists(marker));
  EXPECT_TRUE(FileExists(spool("lab1") + "/C1.a"));
}

}  // namespace
}  // namespace vprint::test
