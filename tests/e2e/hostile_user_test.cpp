// A local user attacks the daemon through the shared spool tree: the printer
// directories are open to everybody (mode 1777) and the daemon runs as root.
// The attacker is the user nobody (through setpriv). Every attack must leave
// the attacker's bytes nowhere they do not belong, no file outside the spool
// read or changed, and the daemon serving a real job for another printer.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "common/uniquefd.hpp"
#include "tests/e2e/daemon_sandbox.hpp"

namespace vprint::test {
namespace {

class HostileUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to play another user with setpriv";
    chmod(sandbox_.root().c_str(), 0755);
  }

  // A printer directory every user may write, with the sticky bit.
  std::string OpenDir(const std::string& printer) {
    std::string dir = sandbox_.PrinterDir(printer);
    chmod(dir.c_str(), 01777);
    return dir;
  }

  // Runs a shell script as the user nobody in dir.
  RunResult AsNobody(const std::string& dir, const std::string& script) {
    RunOptions options;
    options.cwd = dir;
    return test::Run({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "sh", "-c", script},
                     options);
  }

  DaemonSandbox sandbox_;
};

TEST_F(HostileUserTest, SpoolAttacksChangeNothingAndARealJobIsStillDelivered) {
  Emulator& office = sandbox_.AddEmulator(2);
  Emulator& own = sandbox_.AddEmulator(3, {"--silent"});  // the attacker's own printer
  const std::string root = sandbox_.root();
  // Files only root may touch: a secret whose first word would show if the
  // daemon read it, and a FIFO whose reader this test holds.
  const std::string secret = root + "/secret", rootFifo = root + "/rootfifo";
  WriteFile(secret, "SECRET-WORD NIS Dsecret root", 0600);
  ASSERT_EQ(mkfifo(rootFifo.c_str(), 0600), 0);
  int fifoReader = open(rootFifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifoReader, 0);
  // A stand-in lp that records its arguments.
  MakeDirs(root + "/bin");
  WriteFile(root + "/bin/lp", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.args\"\n", 0755);
  sandbox_.env()["PATH"] = root + "/bin:" + getenv("PATH");

  sandbox_.AllowPrinter("mine", "127.0.3.3", "NIS");
  sandbox_.AllowPrinter("huge", "127.0.3.3", "NIS");
  sandbox_.AllowPrinter("srv", "office-queue", "SERVER");
  const std::string mine = OpenDir("mine"), huge = OpenDir("huge"), srv = OpenDir("srv");
  const std::string junk = OpenDir("junk"), fifoStatus = OpenDir("fifostatus");
  // A FIFO as a printer's status file, there before the daemon starts.
  ASSERT_EQ(AsNobody(fifoStatus, "mkfifo .status").status, 0);
  ASSERT_TRUE(sandbox_.StartDaemon());
  // The attacks come after the start-up clean-up, so the job pick-up meets them.
  for (const std::string& dir : {mine, huge, srv, junk})
    ASSERT_TRUE(WaitFor([&] { return ReadFile(dir + "/.status") == "idle"; })) << dir;
  ASSERT_EQ(link(secret.c_str(), (mine + "/D7.g").c_str()), 0);  // as a kernel that allows such links would

  const std::string attack =
      // a device or FIFO of root's as the destination of a DIRECT job
      "echo hi > D1.a; echo '" + rootFifo +
      " DIRECT D1.a nobody' > C1.a; "
      // a FIFO, a link to a root-only file, a directory, a dangling link and
      // a name with a blank, all named like control files
      "mkfifo C2.b; ln -s " +
      secret +
      " C3.c; mkdir C4.d; ln -s /nonexistent C5.e; : > 'C6 f'; "
      // a root-only file hard-linked as the data file
      "echo '127.0.3.3 NIS D7.g nobody' > C7.g; "
      // a FIFO as the data file
      "mkfifo D8.h; echo '127.0.3.3 NIS D8.h nobody' > C8.h; "
      // names with line feeds and paths that leave the directory
      ": > \"$(printf 'C9.\\n..')\"; echo '127.0.3.3 NIS ../../../../../secret nobody' > C10.i";
  ASSERT_EQ(AsNobody(mine, attack).status, 0);
  // A huge sparse document for the attacker's own (silent) printer.
  ASSERT_EQ(AsNobody(huge, "truncate -s 1T D11.big && echo '127.0.3.3 NIS D11.big nobody' > C11.big").status,
            0);
  // Shell words and option-like words through the print service's lp.
  const std::string shellJob = "12.$(touch${IFS}pwned);`touch${IFS}pwned2`";
  ASSERT_EQ(
      AsNobody(srv, "echo x > 'D" + shellJob + "'; echo 'office-queue SERVER D" + shellJob + " nobody' > 'C" +
                        shellJob + "'; echo x > D13.a; echo '-rf SERVER D13.a -rf' > C13.a")
          .status,
      0);
  // 10,000 junk control files in one directory.
  ASSERT_EQ(AsNobody(junk, "i=0; while [ $i -lt 10000 ]; do : > C$i.junk; i=$((i+1)); done").status, 0);

  const std::string job = JobBytes(50000);
  sandbox_.QueueNetworkJob("office", "5.real", job, office);
  ASSERT_TRUE(office.JobClosed(1)) << sandbox_.DaemonErrors().substr(0, 2000);
  EXPECT_EQ(office.Job(1), job);
  EXPECT_TRUE(sandbox_.JobGone("office", "5.real"));
  // Names without a leading dot: the jobs and junk of a directory.
  auto spoolEntries = [](const std::string& dir) {
    std::vector<std::string> names;
    for (const std::string& name : ListDir(dir))
      if (name[0] != '.') names.push_back(name);
    return names;
  };
  ASSERT_TRUE(WaitFor([&] { return spoolEntries(junk).empty(); }));  // all junk reported and removed
  // The shell-word job went out; the job for an unlisted destination waits.
  ASSERT_TRUE(WaitFor([&] { return spoolEntries(srv) == std::vector<std::string>{"C13.a", "D13.a"}; }));

  EXPECT_FALSE(sandbox_.Daemons().empty());  // still serving
  char byte;
  EXPECT_NE(read(fifoReader, &byte, 1), 1);  // nothing reached root's FIFO
  close(fifoReader);
  EXPECT_EQ(ReadFile(secret), "SECRET-WORD NIS Dsecret root");
  EXPECT_EQ(own.Job(1), "");  // no connection to the attacker's printer
  EXPECT_EQ(own.Events().find("connect"), std::string::npos);
  const std::string errors = sandbox_.DaemonErrors();
  EXPECT_EQ(errors.find("SECRET-WORD"), std::string::npos);
  // Invalid control files went; what cannot be taken is reported once each
  // (and goes later as a left-over). A job for a destination that the
  // printer list does not name is never sent and never removed for it.
  for (const char* gone : {"C7.g", "C8.h", "C10.i"}) EXPECT_FALSE(FileExists(mine + "/" + gone)) << gone;
  for (const char* kept : {"C1.a", "D1.a"}) EXPECT_TRUE(FileExists(mine + "/" + kept)) << kept;
  EXPECT_EQ(Count(errors, mine + "/C2.b: not a regular file\n"), 1) << errors.substr(0, 2000);
  EXPECT_EQ(Count(errors, mine + "/C3.c: not a regular file\n"), 1);
  EXPECT_EQ(Count(errors, mine + "/C4.d: not a regular file\n"), 1);
  // The print service got the shell words as one literal file name; the
  // option-like destination was refused.
  EXPECT_EQ(ReadFile(root + "/bin/lp.args"), "-d\noffice-queue\n" + srv + "/D" + shellJob + "\n");
  EXPECT_FALSE(FileExists(srv + "/pwned") || FileExists(root + "/pwned") || FileExists(srv + "/pwned2"));
  // Named once, in a pass that may come after the shell-word job went.
  ASSERT_TRUE(WaitFor([&] { return Count(sandbox_.DaemonErrors(), srv + "/C13.a") > 0; }));
  EXPECT_EQ(Count(sandbox_.DaemonErrors(), srv + "/C13.a"), 1);
}

// What a user leaves in a printer directory while the daemon runs (links
// and trees named like jobs, FIFOs, data files without a job, temporaries
// and a directory in the way of the status file) goes once it has stayed
// unchanged for the bound, each removal logged once with its owner; nothing
// outside the directory is touched through a link, and a job and a data
// file that a front end is still writing stay.
TEST_F(HostileUserTest, LeftOversGoWhileTheDaemonRunsAndNothingOutsideIsTouched) {
  const std::string root = sandbox_.root();
  const std::string secret = root + "/secret";
  WriteFile(secret, "SECRET", 0600);
  const std::string dir = OpenDir("shared");
  sandbox_.AllowPrinter("shared", "127.0.3.5", "NIS");
  ASSERT_TRUE(sandbox_.StartDaemon());
  ASSERT_TRUE(WaitFor([&] { return ReadFile(dir + "/.status") == "idle"; }));

  ASSERT_EQ(AsNobody(dir, "mkdir -p C1.a/deep/er && ln -s " + root + " C1.a/deep/up && ln -s " + secret +
                              " C2.b && mkfifo D3.c && echo x > notes && echo partial > D4.d && "
                              "mkdir -p .status.planted.0badf00d/in && echo x > .C5.e.89abcdef && "
                              "echo x > D8.h && echo 'elsewhere NIS D8.h nobody' > C8.h")
                .status,
            0);
  ASSERT_EQ(link(secret.c_str(), (dir + "/D7.g").c_str()), 0);  // as a kernel that allows such links would
  // A front end still writing its data file holds the file's lock.
  RunOptions inDir;
  inDir.cwd = dir;
  Child writer(
      {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "flock", "D6.f", "sleep", "600"},
      inDir, root + "/writer.out", root + "/writer.err");
  ASSERT_TRUE(WaitFor([&] { return FileExists(dir + "/D6.f"); }));

  auto entries = [&] {
    std::vector<std::string> names = ListDir(dir);
    std::erase_if(names, [](const std::string& name) { return name == ".status" || name == ".history"; });
    return names;
  };
  const std::vector<std::string> stays = {"C8.h", "D6.f", "D8.h"};
  ASSERT_TRUE(WaitFor([&] { return entries() == stays; }, std::chrono::seconds(90)))
      << testing::PrintToString(entries()) << sandbox_.DaemonErrors().substr(0, 3000);
  EXPECT_EQ(ReadFile(secret), "SECRET");
  struct stat info {};
  ASSERT_EQ(stat(secret.c_str(), &info), 0);
  EXPECT_EQ(info.st_nlink, 1u);
  EXPECT_TRUE(FileExists(root + "/site/M6zzprinters"));  // the tree's link to the sandbox led nowhere
  const std::string log = sandbox_.DaemonErrors();
  for (const char* name :
       {"/C1.a", "/C2.b", "/D3.c", "/notes", "/D4.d", "/.status.planted.0badf00d", "/.C5.e.89abcdef"})
    EXPECT_EQ(Count(log, dir + name + " of user nobody (65534): "), 1) << name << "\n" << log.substr(0, 3000);
  EXPECT_EQ(Count(log, dir + "/D7.g of user root (0): named like a job file but linked to another file"), 1);

  writer.Kill();  // the front end ended without queuing its job
  writer.Wait();
  EXPECT_TRUE(WaitFor([&] { return !FileExists(dir + "/D6.f"); }, std::chrono::seconds(90)));
  EXPECT_FALSE(sandbox_.Daemons().empty());
}

// The events of an inotify descriptor read so far, by mask bit.
size_t CountEvents(int fd, uint32_t mask) {
  alignas(inotify_event) char buffer[64 * 1024];
  size_t count = 0;
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->mask & mask) ++count;
      at += sizeof(inotify_event) + event->len;
    }
  }
  return count;
}

// A user renaming a directory in a loop makes a directory event every few
// milliseconds. The daemon wakes for them at most a few times a second (each
// pass reads the printer list once: its opens are counted), and another
// user's job still goes out at once.
TEST_F(HostileUserTest, ARenameFloodCostsTheDaemonAFewPassesASecond) {
  DaemonSandbox sandbox("0.2");  // passes without news every 1 to 4 seconds
  Emulator& office = sandbox.AddEmulator(6);
  sandbox.AllowPrinter("office", office.address(), "NIS");
  sandbox.AllowPrinter("flood", office.address(), "NIS");
  const std::string dir = sandbox.PrinterDir("flood");
  chmod(dir.c_str(), 01777);
  ASSERT_TRUE(sandbox.StartDaemon());
  ASSERT_TRUE(WaitFor([&] { return ReadFile(dir + "/.status") == "idle"; }));

  // Open and close alternate, so the kernel merges none of the events.
  UniqueFd listWatch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      floodWatch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_GE(inotify_add_watch(listWatch.get(), sandbox.PrinterList().c_str(), IN_OPEN | IN_CLOSE), 0);
  ASSERT_GE(inotify_add_watch(floodWatch.get(), dir.c_str(), IN_MOVED_TO), 0);
  // The user's loop: as fast as renames go, for kSeconds.
  constexpr int kSeconds = 3;
  ASSERT_EQ(mkdir((dir + "/d1").c_str(), 0755), 0);
  ASSERT_EQ(chown((dir + "/d1").c_str(), 65534, 65534), 0);
  const std::string one = dir + "/d1", two = dir + "/d2";
  pid_t flood = fork();
  ASSERT_GE(flood, 0);
  if (flood == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0)
      _exit(1);
    const time_t end = time(nullptr) + kSeconds;
    while (time(nullptr) < end)
      if (rename(one.c_str(), two.c_str()) != 0 || rename(two.c_str(), one.c_str()) != 0) _exit(2);
    _exit(0);
  }
  sandbox.QueueNetworkJob("office", "1.real", JobBytes(2000), office);  // while the flood goes on
  EXPECT_TRUE(office.JobClosed(1)) << sandbox.DaemonErrors().substr(0, 2000);
  int floodStatus = -1;
  ASSERT_EQ(waitpid(flood, &floodStatus, 0), flood);
  ASSERT_EQ(floodStatus, 0);
  const size_t passes = CountEvents(listWatch.get(), IN_OPEN);
  const size_t renames = CountEvents(floodWatch.get(), IN_MOVED_TO);
  ASSERT_GT(renames, 1000u);  // the flood did come
  EXPECT_LE(passes, static_cast<size_t>(kSeconds * 5 + 5)) << renames << " renames";
  EXPECT_FALSE(sandbox.Daemons().empty());
}

// Queues added while the daemon runs, whose directories came with a status
// file planted by a user. In one, a hard link to a file of root's (a
// stand-in for the password file, linked the way a kernel without link
// protection lets any user), and a document whose name is a password line.
// In the other, the user's FIFO, which the user reads while another user's
// job is sent there.
TEST_F(HostileUserTest, PlantedStatusFilesGetNoTextOfTheDaemon) {
  Emulator& printer = sandbox_.AddEmulator(4);
  const std::string root = sandbox_.root();
  const std::string passwd = root + "/passwd";
  const std::string entries = "root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534::/:/bin/false\n";
  WriteFile(passwd, entries, 0644);
  MakeDirs(sandbox_.SpoolRoot() + "/vpxx");
  ASSERT_TRUE(sandbox_.StartDaemon());
  ASSERT_TRUE(WaitFor([&] { return sandbox_.ServingDaemons().size() == 1; }));

  // Each new directory appears whole, with the planted file already in it.
  auto addQueue = [&](const std::string& printerName, const std::function<void(const std::string&)>& plant) {
    const std::string staged = root + "/staged-" + printerName;
    MakeDirs(staged);
    chmod(staged.c_str(), 01777);
    plant(staged);
    sandbox_.AllowPrinter(printerName, printer.address(), "NIS");
    const std::string dir = sandbox_.SpoolRoot() + "/vpxx/" + printerName;
    EXPECT_EQ(rename(staged.c_str(), dir.c_str()), 0);
    return dir;
  };
  const std::string late = addQueue("late", [&](const std::string& dir) {
    ASSERT_EQ(link(passwd.c_str(), (dir + "/.status").c_str()), 0);
  });
  const std::string watched = addQueue("watched", [&](const std::string& dir) {
    ASSERT_EQ(AsNobody(dir, "mkfifo -m 600 .status").status, 0);
  });
  // The reader holds the FIFO open (read and write, so its open does not
  // wait) before any job comes.
  RunOptions asReader;
  asReader.cwd = watched;
  Child reader({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "sh", "-c",
                "exec 3<>.status && echo ready && exec cat <&3"},
               asReader, root + "/fifo.out", root + "/fifo.err");
  ASSERT_TRUE(WaitFor([&] { return ReadFile(root + "/fifo.out") == "ready\n"; }))
      << ReadFile(root + "/fifo.err");

  const std::string job = "1.x::0:0::.:";
  ASSERT_EQ(AsNobody(late, "echo page > 'D" + job + "' && echo '" + printer.address() + " NIS D" + job +
                               " nobody' > 'C" + job + "'")
                .status,
            0);
  ASSERT_TRUE(printer.JobClosed(1)) << sandbox_.DaemonErrors().substr(0, 2000);
  EXPECT_TRUE(sandbox_.JobGone("late", job));
  sandbox_.QueueNetworkJob("watched", "2.payroll-secret", JobBytes(3000), printer);
  ASSERT_TRUE(printer.JobClosed(2)) << sandbox_.DaemonErrors().substr(0, 2000);
  EXPECT_TRUE(sandbox_.JobGone("watched", "2.payroll-secret"));

  EXPECT_EQ(ReadFile(passwd), entries);
  for (const std::string& dir : {late, watched}) {
    struct stat info {};
    ASSERT_EQ(lstat((dir + "/.status").c_str(), &info), 0) << dir;
    EXPECT_TRUE(S_ISREG(info.st_mode)) << dir;
    EXPECT_EQ(info.st_nlink, 1u) << dir;
    EXPECT_EQ(info.st_uid, 0u) << dir;
  }
  EXPECT_TRUE(sandbox_.StatusBecomes("late", "idle\n")) << sandbox_.Status("late");
  struct stat log {};  // the log names every user's jobs: for root alone
  ASSERT_EQ(stat((sandbox_.SpoolRoot() + "/VPrintD.log").c_str(), &log), 0);
  EXPECT_EQ(log.st_mode & 07777, 0600u);
  reader.Kill();
  reader.Wait();
  EXPECT_EQ(ReadFile(root + "/fifo.out"), "ready\n");  // not one text of the daemon
}

}  // namespace
}  // namespace vprint::test
