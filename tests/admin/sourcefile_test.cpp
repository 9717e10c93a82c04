// The PPD and settings files vpadmin publishes: read once, from a regular
// file that is what it claims to be and that the caller may read.
#include "admin/sourcefile.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::TempDir;
using test::WriteFile;

// A minimal PPD that ReadSourceFile accepts as kPpd.
constexpr char kPpd[] = "*PPD-Adobe: \"4.3\"\n*ModelName: \"m\"\n";
// Content that must never reach the caller; each refused case checks that no "root:" appears in
// what was read.
constexpr char kShadow[] = "root:$6$salt$hash:19000:0:99999:7:::\n";

TEST(SourceFileTest, RefusesWhatIsNotTheClaimedFile) {
  TempDir dir;
  WriteFile(dir / "model.ppd", kPpd);
  WriteFile(dir / "shadow", kShadow, 0600);
  WriteFile(dir / "saved", "0[1] 2 0\n1{\n0[A4] 4 0\n}\n");
  // The link's target is an acceptable PPD, so the refusal comes from the link itself.
  ASSERT_EQ(symlink((dir / "model.ppd").c_str(), (dir / "link.ppd").c_str()), 0);
  ASSERT_EQ(symlink((dir / "shadow").c_str(), (dir / "shadow.ppd").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.ppd").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  struct Case {
    std::string path;
    SourceKind kind;
    const char* problem;  // "" when read
  };
  // A path through "sub/.." is accepted when it leads to a suitable regular file; refused cases
  // match on part of the message only.
  const Case cases[] = {
      {dir / "model.ppd", SourceKind::kPpd, ""},
      {dir / "sub/../model.ppd", SourceKind::kPpd, ""},
      {dir / "saved", SourceKind::kSettings, ""},
      {dir / "link.ppd", SourceKind::kPpd, " is a symbolic link: name the file itself"},
      {dir / "shadow.ppd", SourceKind::kSettings, " is a symbolic link: name the file itself"},
      {dir / "sub/../shadow", SourceKind::kPpd, " is not a PPD file"},
      {dir / "shadow", SourceKind::kSettings, " is not a settings file"},
      {dir / "model.ppd", SourceKind::kSettings, " is not a settings file"},
      {dir / "saved", SourceKind::kPpd, " is not a PPD file"},
      {dir / "fifo.ppd", SourceKind::kPpd, " is not a regular file"},  // and no wait for a writer
      {dir / "sub", SourceKind::kPpd, " is not a regular file"},
      {dir / "missing.ppd", SourceKind::kPpd, "cannot read "},
  };
  for (const Case& c : cases) {
    std::string content, problem;
    bool read = ReadSourceFile(c.path, c.kind, &content, &problem);
    // A case must be read exactly when its expected problem is empty.
    EXPECT_EQ(read, *c.problem == '\0') << c.path << ": " << problem;
    if (read) {
      EXPECT_EQ(content, test::ReadFile(c.path));
    } else {
      EXPECT_TRUE(test::Has(problem, c.problem)) << c.path << ": " << problem;
      EXPECT_EQ(content.find("root:"), std::string::npos);
    }
  }
}

// Run with another real user than its effective one, the reader has only
// the real user's rights.
TEST(SourceFileTest, ReadsWithTheRealUsersRights) {
  // Only root can give the child a real user other than its effective one.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to take another real user";
  TempDir dir;
  // The directory is opened for other users, so only each file's own mode decides.
  chmod(dir.path().c_str(), 0755);
  WriteFile(dir / "secret.ppd", kPpd, 0600);
  WriteFile(dir / "open.ppd", kPpd, 0644);
  test::RunResult run = test::RunInChild([&] {
    // The real ids change while the effective and saved ids stay root; exit status 3 marks a
    // failed switch and fails the status check.
    if (setresgid(65534, 0, 0) != 0 || setresuid(65534, 0, 0) != 0) _exit(3);
    std::string content, problem;
    bool secret = ReadSourceFile(dir / "secret.ppd", SourceKind::kPpd, &content, &problem);
    std::printf("%d %s|", secret, problem.c_str());
    bool open = ReadSourceFile(dir / "open.ppd", SourceKind::kPpd, &content, &problem);
    std::printf("%d %d", open, geteuid() == 0);
  });
  EXPECT_EQ(run.status, 0);
  // The 0600 file is refused although the effective user is still root, and the 0644 file is read.
  EXPECT_EQ(run.out, "0 you may not read " + (dir / "secret.ppd") + "|1 1");
}

}  // namespace
}  // namespace vprint
