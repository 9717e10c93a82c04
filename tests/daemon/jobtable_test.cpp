/*
 * Tests the job table: a doubly linked list of PrintLink records with push at the tail, pop of a
 * given record or of the head, and lookup by directory or pid. They also cover AddJob, which
 * copies its texts, maps the connection word to a ConnKind and appends to the global JobList.
 * FreeTask and DropTask are covered too; both take the record off JobList, but only FreeTask
 * removes the job's files and writes the status. Each test that uses JobList leaves it empty,
 * because later tests check its Count.
 */
#include "daemon/jobtable.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/daemon/sandbox.hpp"

namespace vprint {
namespace {

using test::FileExists;
using test::ListDir;
using test::ReadFile;
using test::WriteFile;

// Records that live on the stack: the list operations only link them.
struct Links {
  // Pids run 100 to 103, so a pid names its index; the records are never freed, so the list
  // operations must only relink them.
  PrintLink record[4]{};
  PrintLinkList list{nullptr, nullptr, 0};
  Links() {
    for (int i = 0; i < 4; ++i) record[i].Pid = 100 + i;
  }
  // Walks forward, then backward with each pid put at the front. Both orders must match and equal
  // Count, so each test also checks the links and the count.
  std::vector<int> Pids() const {
    std::vector<int> pids;
    for (const PrintLink* r = list.pHead; r; r = r->pNext) pids.push_back(r->Pid);
    // The backward links must tell the same story.
    std::vector<int> backward;
    for (const PrintLink* r = list.pTail; r; r = r->pPrev) backward.insert(backward.begin(), r->Pid);
    EXPECT_EQ(pids, backward);
    EXPECT_EQ(static_cast<int>(pids.size()), list.Count);
    return pids;
  }
};

TEST(JobListTest, PushAppendsAtTheTailAndIgnoresNull) {
  Links links;
  // A null push is ignored, so the count stays 0.
  PushPrintLink(&links.list, nullptr);
  EXPECT_EQ(links.list.Count, 0);
  for (auto& record : links.record) PushPrintLink(&links.list, &record);
  EXPECT_EQ(links.Pids(), (std::vector<int>{100, 101, 102, 103}));
}

TEST(JobListTest, PopUnlinksHeadTailMiddleAndLast) {
  struct Case {
    int pop;  // index of the record to pop, -1 for null
    int expectedPid;
    std::vector<int> left;
  };
  // Each case starts from a fresh list 100..103. Popping null takes the head, index 0 is the head,
  // 3 the tail and 1 a middle record.
  const Case cases[] = {
      {-1, 100, {101, 102, 103}},
      {0, 100, {101, 102, 103}},
      {3, 103, {100, 101, 102}},
      {1, 101, {100, 102, 103}},
  };
  for (const Case& c : cases) {
    Links links;
    for (auto& record : links.record) PushPrintLink(&links.list, &record);
    PrintLink* popped = PopPrintLink(&links.list, c.pop < 0 ? nullptr : &links.record[c.pop]);
    ASSERT_NE(popped, nullptr);
    EXPECT_EQ(popped->Pid, c.expectedPid) << "pop " << c.pop;
    EXPECT_EQ(links.Pids(), c.left) << "pop " << c.pop;
  }
}

TEST(JobListTest, PopEmptiesAndThenReturnsNull) {
  Links links;
  // On an empty list a null pop returns null rather than failing.
  EXPECT_EQ(PopPrintLink(&links.list, nullptr), nullptr);
  PushPrintLink(&links.list, &links.record[2]);
  // Popping the only record must clear both head and tail, or a later push would link to a stale
  // record.
  EXPECT_EQ(PopPrintLink(&links.list, &links.record[2]), &links.record[2]);
  EXPECT_EQ(links.list.pHead, nullptr);
  EXPECT_EQ(links.list.pTail, nullptr);
  EXPECT_EQ(PopPrintLink(&links.list, nullptr), nullptr);
  // A list emptied this way takes records again.
  PushPrintLink(&links.list, &links.record[1]);
  EXPECT_EQ(links.Pids(), (std::vector<int>{101}));
}

TEST(JobListTest, FindByDirectoryOrPid) {
  Links links;
  // dirA is shared by records 0 and 2, so the lookup must return the first one from the head.
  char dirA[] = "/s/vpxx/a", dirB[] = "/s/vpxx/b";
  links.record[0].szPrinterDir = dirA;
  links.record[1].szPrinterDir = dirB;
  links.record[2].szPrinterDir = dirA;
  for (int i = 0; i < 3; ++i) PushPrintLink(&links.list, &links.record[i]);
  EXPECT_EQ(FindPrintLink(&links.list, "/s/vpxx/a", 0), &links.record[0]);  // the first from the head
  EXPECT_EQ(FindPrintLink(&links.list, "/s/vpxx/b", 0), &links.record[1]);
  // With no directory the pid decides. A null directory with pid 0 matches no record.
  EXPECT_EQ(FindPrintLink(&links.list, nullptr, 102), &links.record[2]);
  EXPECT_EQ(FindPrintLink(&links.list, "/s/vpxx/c", 0), nullptr);
  EXPECT_EQ(FindPrintLink(&links.list, nullptr, 0), nullptr);
}

TEST(JobListTest, AddJobCopiesTheTextsAndLooksUpTheConnection) {
  // The words match case-sensitively, so "nis" is unknown; an empty or unlisted word also gives
  // kUnknown.
  const std::pair<const char*, ConnKind> cases[] = {
      {"NIS", ConnKind::kNis},       {"LOCAL_NET", ConnKind::kLocalNet}, {"DIRECT", ConnKind::kDirect},
      {"SERVER", ConnKind::kServer}, {"nis", ConnKind::kUnknown},        {"FAX", ConnKind::kUnknown},
      {"", ConnKind::kUnknown},
  };
  for (const auto& [word, kind] : cases) {
    std::string dir = "/spool/p";
    PrintLink* record = AddJob(dir.c_str(), "host1", "C1.a", "D1.a", word);
    ASSERT_NE(record, nullptr);
    // Changing the caller's string after AddJob must not show in the record, so the record holds
    // its own copy.
    dir = "changed";
    EXPECT_EQ(record->ConnType, kind) << word;
    EXPECT_STREQ(record->szPrinterDir, "/spool/p");
    EXPECT_STREQ(record->szPrinter, "host1");
    EXPECT_STREQ(record->szCtrlFile, "C1.a");
    EXPECT_STREQ(record->szDataFile, "D1.a");
    EXPECT_EQ(JobList.pTail, record);
    DropTask(record);
  }
  EXPECT_EQ(JobList.Count, 0);
}

TEST(JobListTest, FreeTaskRemovesTheJobAndReportsIdle) {
  test::SpoolSandbox sandbox;
  std::string dir = sandbox.PrinterDir("p1");
  // The status is "idle\n" followed by the message, and a null message counts as empty.
  for (const char* message : {static_cast<const char*>(nullptr), "", "note\n"}) {
    WriteFile(dir + "/C7.x", "host NIS D7.x bob");
    WriteFile(dir + "/D7.x", "data");
    WriteFile(dir + "/C8.y", "host NIS D8.y bob");
    PrintLink* record = AddJob(dir.c_str(), "host", "C7.x", "D7.x", "NIS");
    FreeTask(record, message);
    EXPECT_FALSE(FileExists(dir + "/C7.x"));
    EXPECT_FALSE(FileExists(dir + "/D7.x"));
    // Another job in the same directory must survive.
    EXPECT_TRUE(FileExists(dir + "/C8.y"));
    EXPECT_EQ(ReadFile(dir + "/.status"), std::string("idle\n") + (message ? message : ""));
    EXPECT_EQ(JobList.Count, 0);
  }
}

// Job names come from files any user may write: they are removed as the
// names they are, never read as commands or as more than one file.
TEST(JobListTest, FreeTaskRemovesNamesLiterallyAndLeavesANewJobOfTheSameName) {
  test::SpoolSandbox sandbox;
  std::string dir = sandbox.PrinterDir("p1");
  // A name with a space, a semicolon, a dollar sign and backquotes. If it were split or run by a
  // shell, it would hit C7.a or "b;touch", which must stay.
  const std::string job = "7.a b;touch $HOME`x`";
  WriteFile(dir + "/C" + job, "host NIS D7 bob");
  WriteFile(dir + "/D" + job, "data");
  WriteFile(dir + "/C7.a", "");
  WriteFile(dir + "/b;touch", "");
  FreeTask(AddJob(dir.c_str(), "host", ("C" + job).c_str(), ("D" + job).c_str(), "NIS"), nullptr);
  EXPECT_EQ(ListDir(dir), (std::vector<std::string>{".status", "C7.a", "b;touch"}));

  // Removed and queued again under the same name while the task ran: the
  // new job is not the task's to remove.
  WriteFile(dir + "/C9.z", "host NIS D9.z bob");
  WriteFile(dir + "/D9.z", "old");
  PrintLink* record = AddJob(dir.c_str(), "host", "C9.z", "D9.z", "NIS");
  // D9.z is kept along with the new C9.z, so the whole job is left, not only its control file.
  WriteFile(dir + "/C9.z.new", "host NIS D9.z bob");  // made first, so it is another file
  rename((dir + "/C9.z.new").c_str(), (dir + "/C9.z").c_str());
  FreeTask(record, nullptr);
  EXPECT_TRUE(FileExists(dir + "/C9.z"));
  EXPECT_TRUE(FileExists(dir + "/D9.z"));
  EXPECT_EQ(ReadFile(dir + "/.status"), "idle\n");
  EXPECT_EQ(JobList.Count, 0);
}

TEST(JobListTest, DropTaskKeepsTheJobFiles) {
  test::SpoolSandbox sandbox;
  std::string dir = sandbox.PrinterDir("p1");
  WriteFile(dir + "/C7.x", "host NIS D7.x bob");
  WriteFile(dir + "/D7.x", "data");
  DropTask(AddJob(dir.c_str(), "host", "C7.x", "D7.x", "NIS"));
  EXPECT_EQ(JobList.Count, 0);
  EXPECT_TRUE(FileExists(dir + "/C7.x"));
  EXPECT_TRUE(FileExists(dir + "/D7.x"));
  // DropTask only unlinks the record: it writes no status file.
  EXPECT_FALSE(FileExists(dir + "/.status"));
}

}  // namespace
}  // namespace vprint
