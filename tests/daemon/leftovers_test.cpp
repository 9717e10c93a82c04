// Left-overs in a printer directory: what another user or a killed front end
// leaves there goes once it has stayed unchanged long enough, without
// reaching outside the directory; jobs, the daemon's own files, jobs set
// aside and a data file still being written stay.
#include "daemon/leftovers.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "daemon/scan.hpp"
#include "tests/daemon/sandbox.hpp"

namespace vprint {
namespace {

using test::FileExists;
using test::ListDir;
using test::ReadFile;
using test::WriteFile;

using Names = std::vector<std::string>;

// Long enough past the bound at the time scale 0.0001 (60 ms).
void WaitPastTheBound() {
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

TEST(LeftoversTest, OldLeftOversGoAndJobsAndOwnFilesStay) {
  test::SpoolSandbox sandbox("0.0001");
  const std::string dir = sandbox.PrinterDir("p1");
  const std::string outside = sandbox.root() + "/outside";
  test::MakeDirs(outside + "/tree");
  WriteFile(outside + "/secret", "secret");
  WriteFile(outside + "/tree/kept", "kept");
  const Names kept = {
      ".held.C1.a",              // the hold marker of a job that is there
      ".held.C12.new.1a2b3c4d",  // ... of a job whose base carries a tag
      ".history",
      ".history.1",
      ".invalid.C2.b",
      ".invalid.C3.x.new.1a2b3c4d",
      ".invalid.D2.b",
      ".keep",
      ".status",  //
      "C1.a",
      "C12.new.1a2b3c4d",
      "D1.a",
      "D12.new.1a2b3c4d",
  };
  for (const std::string& name : kept) WriteFile(dir + "/" + name, "x");
  for (const char* name : {"notes", "D3.c", "C4.d", ".status.new.0badf00d", ".history.planted", ".held.C9.i",
                           ".held.C1.a.new.abcdef01", ".C10.j.89abcdef", "line\nfeed", "C11 k"})
    WriteFile(dir + "/" + name, "x");
  // Job names that are not plain files: a tree holding a link to the outside,
  // links to a file of the outside, a FIFO partnered by a control file, and
  // a directory moved out of the way of the status file.
  test::MakeDirs(dir + "/C5.e/a/b");
  WriteFile(dir + "/C5.e/a/b/file", "x");
  ASSERT_EQ(symlink(outside.c_str(), (dir + "/C5.e/a/out").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/secret").c_str(), (dir + "/C6.f").c_str()), 0);
  ASSERT_EQ(link((outside + "/secret").c_str(), (dir + "/D7.g").c_str()), 0);
  WriteFile(dir + "/C8.h", "x");
  ASSERT_EQ(mkfifo((dir + "/D8.h").c_str(), 0600), 0);
  test::MakeDirs(dir + "/.status.planted.12345678/inside");
  WaitPastTheBound();

  testing::internal::CaptureStderr();
  RemoveLeftoversWhenDue(dir);
  const std::string log = testing::internal::GetCapturedStderr();

  Names left = kept;
  left.push_back("C8.h");  // its data file went only now: it goes at a later look
  std::sort(left.begin(), left.end());
  EXPECT_EQ(ListDir(dir), left);
  EXPECT_EQ(ReadFile(outside + "/secret"), "secret");
  EXPECT_EQ(ReadFile(outside + "/tree/kept"), "kept");
  struct stat info {};
  ASSERT_EQ(stat((outside + "/secret").c_str(), &info), 0);
  EXPECT_EQ(info.st_nlink, 1u);
  const std::string owner =
      " of user " + std::string(getpwuid(geteuid())->pw_name) + " (" + std::to_string(geteuid()) + "): ";
  EXPECT_NE(log.find(dir + "/C5.e" + owner + "named like a job file but not a regular file"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(dir + "/line^Jfeed" + owner + "not a job file"), std::string::npos) << log;

  WaitPastTheBound();
  RemoveLeftoversWhenDue(dir);
  EXPECT_FALSE(FileExists(dir + "/C8.h"));
}

// The bound protects what is being made: nothing young goes, and a data file
// whose writer holds its lock stays however old it is.
TEST(LeftoversTest, YoungEntriesAndADataFileBeingWrittenStay) {
  {
    test::SpoolSandbox sandbox("0.01");  // a bound of 6 seconds
    const std::string dir = sandbox.PrinterDir("young");
    for (const char* name : {"notes", "D3.c", ".C10.j.89abcdef", ".status.new.0badf00d"})
      WriteFile(dir + "/" + name, "x");
    RemoveLeftoversWhenDue(dir);
    EXPECT_EQ(ListDir(dir).size(), 4u);
  }
  test::SpoolSandbox sandbox("0.0001");
  const std::string dir = sandbox.PrinterDir("writing");
  WriteFile(dir + "/D1.a", "first half");
  int writer = open((dir + "/D1.a").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  WaitPastTheBound();
  RemoveLeftoversWhenDue(dir);
  EXPECT_TRUE(FileExists(dir + "/D1.a"));
  close(writer);  // the writer ended without queuing its job
  WaitPastTheBound();
  RemoveLeftoversWhenDue(dir);
  EXPECT_FALSE(FileExists(dir + "/D1.a"));
}

// At start-up what belongs to no job goes whatever its age and kind (a
// directory named like a job with what it holds), each named once in the
// log, and a link inside leads nowhere.
TEST(LeftoversTest, StartUpCleanUpRemovesTreesAndNamesEachRemoval) {
  test::SpoolSandbox sandbox;
  const std::string dir = sandbox.PrinterDir("p1");
  const std::string outside = sandbox.root() + "/outside";
  test::MakeDirs(outside);
  WriteFile(outside + "/secret", "secret");
  test::MakeDirs(dir + "/C4.d/a");
  ASSERT_EQ(symlink(outside.c_str(), (dir + "/C4.d/a/out").c_str()), 0);
  for (const char* name : {"notes", "C1.a", "D1.a"}) WriteFile(dir + "/" + name, "x");
  testing::internal::CaptureStderr();
  CleanUpPrinterDir(dir.c_str(), " . .. notes C4.d C1.a D1.a ");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ListDir(dir), (Names{"C1.a", "D1.a"}));
  EXPECT_EQ(ReadFile(outside + "/secret"), "secret");
  EXPECT_EQ(test::Count(log, dir + "/C4.d of user "), 1u) << log;
  EXPECT_EQ(test::Count(log, "named like a job file but not a regular file, at start-up\n"), 1u) << log;
  EXPECT_EQ(test::Count(log, dir + "/notes of user "), 1u) << log;
}

}  // namespace
}  // namespace vprint
