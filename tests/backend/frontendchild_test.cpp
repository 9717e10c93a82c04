// The job a front-end child reports, taken apart from its control file path.
#include "backend/frontendchild.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vprint {
namespace {

TEST(FrontEndChildTest, ControlPathNamesDirectoryJobAndQueue) {
  FollowedJob job;
  ASSERT_TRUE(JobFromControlPath("/var/spool/Vantra/vpxx/lab1/C5678.report.ps", job));
  EXPECT_EQ(job.spoolDir, "/var/spool/Vantra/vpxx/lab1");
  EXPECT_EQ(job.jobName, "5678.report.ps");
  EXPECT_EQ(job.queue, "lab1");
  for (const char* bad : {"", "C1.x", "/dir/D1.x", "/dir/C", "/C1.x"}) EXPECT_FALSE(JobFromControlPath(bad, job)) << bad;
}

}  // namespace
}  // namespace vprint
