#include "daemon/joblock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

TEST(JobLockTest, OneSenderPerJobWhoeverOpensIt) {
  test::TempDir dir;
  const std::string data = dir / "D1.a";
  test::WriteFile(data, "job");
  int daemon = open(data.c_str(), O_RDONLY);
  int other = open(data.c_str(), O_RDONLY);  // another daemon's look at the same job
  ASSERT_TRUE(daemon >= 0 && other >= 0);
  EXPECT_FALSE(JobLockedBySender(other));
  EXPECT_FALSE(JobLockedBySender(other));  // a look takes nothing
  ASSERT_TRUE(LockJob(daemon));
  EXPECT_TRUE(JobLockedBySender(other));
  EXPECT_FALSE(LockJob(other));
  // The sender child inherits the lock: it outlives the daemon's descriptor.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t sender = fork();
  if (sender == 0) {
    close(ready[0]);
    close(ready[1]);  // tells the test it runs
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte;
  EXPECT_EQ(read(ready[0], &byte, 1), 0);
  close(daemon);
  EXPECT_TRUE(JobLockedBySender(other));
  kill(sender, SIGKILL);
  waitpid(sender, nullptr, 0);
  EXPECT_FALSE(JobLockedBySender(other));  // the sender is gone: the job is free
  close(ready[0]);
  close(other);
}

}  // namespace
}  // namespace vprint
