// A job the suite holds after failed attempts, seen and released over IPP:
// the IPP job's message says why it is held, a release asks for an
// administrator (the machine's own, through the local socket, or a
// password), and once released the job is delivered and the IPP job
// completes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/ipp_sandbox.hpp"

namespace vprint::test {
namespace {

constexpr char kAddress[] = "127.0.0.86";

// The printer cuts the first job's connection after a few bytes.
const std::vector<std::string> kCutsTheFirstJob = {"--close-after", "200", "--faulty-connections", "1"};

std::string JobRequest(const std::string& operation, const std::string& expect) {
  return "{ NAME \"" + operation + "\" OPERATION " + operation +
         " GROUP operation-attributes-tag\n"
         "ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en\n"
         "ATTR uri printer-uri $uri ATTR integer job-id $job-id ATTR name requesting-user-name ann\n" +
         expect + " }\n";
}

class IppHoldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::Run({"sh", "-c", "command -v ipptool"}).status != 0)
      GTEST_SKIP() << "ipptool is missing (scripts/deps.sh installs cups-ipp-utils)";
    ipp_.WriteQueues({{"laser", "laser.ppd"}});
    WriteFile(ipp_.box().root() + "/opt/Vantra/M6zzholdafter", "laser 1\n");
    const std::string why = ipp_.Start("laser");
    ASSERT_TRUE(why.empty()) << why;
  }

  RunResult Ipp(const std::string& test, bool local = false) {
    WriteFile(dir_ / "r.test", test);
    return ipp_.Ipp({"-tv", "-d", "job-id=" + jobId_, dir_ / "r.test"}, "laser", dir_.path(), local);
  }

  TempDir dir_;
  IppSandbox ipp_{kAddress, 23687, 23688, kCutsTheFirstJob};
  std::string jobId_ = "0";
};

TEST_F(IppHoldTest, AHeldJobSaysWhyAndAnAdministratorReleasesItToBeDelivered) {
  std::string page = "%!PS\n";
  for (int i = 0; i < 40; ++i) page += "% filler line so the job is longer than the printer takes at first\n";
  WriteFile(dir_ / "page.ps", page + "showpage\n");
  WriteFile(
      dir_ / "print.test",
      "{ NAME \"print\" OPERATION Print-Job GROUP operation-attributes-tag\n"
      "ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en\n"
      "ATTR uri printer-uri $uri ATTR name requesting-user-name ann\n"
      "ATTR mimeMediaType document-format application/postscript\n"
      "FILE page.ps STATUS successful-ok EXPECT job-id DISPLAY job-id }\n" +
          JobRequest("Get-Job-Attributes",
                     "STATUS successful-ok EXPECT job-state-message WITH-VALUE \"/held after 1 failed/\" "
                     "REPEAT-NO-MATCH REPEAT-LIMIT 600 DISPLAY job-state"));
  const RunResult held = ipp_.Ipp({"-tv", dir_ / "print.test"}, "laser", dir_.path());
  ASSERT_EQ(held.status, 0) << held.out << ReadFile(ipp_.LogPath());
  EXPECT_TRUE(Has(held.out, "job-state (enum) = processing")) << "the server holds no job of its own";
  const size_t at = held.out.find("job-id (integer) = ");
  ASSERT_NE(at, std::string::npos) << held.out;
  jobId_ = std::to_string(std::stoi(held.out.substr(at + 19)));
  ASSERT_EQ(ipp_.ReceivedJobs().size(), 1u) << "one attempt, cut";

  // The owner's word is not enough: the printer failed on this job.
  const RunResult owner = Ipp(JobRequest("Release-Job", "STATUS client-error-not-authenticated"));
  EXPECT_TRUE(Has(owner.out, "client-error-not-authenticated")) << owner.out;
  EXPECT_FALSE(Has(owner.out, "status-code = successful-ok")) << owner.out;
  EXPECT_EQ(Ipp(JobRequest("Get-Job-Attributes",
                           "STATUS successful-ok EXPECT job-state-message WITH-VALUE \"/held after/\""))
                .status,
            0)
      << "still held";

  const RunResult released = Ipp(JobRequest("Release-Job", "STATUS successful-ok") +
                                     JobRequest("Get-Job-Attributes",
                                                "STATUS successful-ok EXPECT job-state WITH-VALUE >6 "
                                                "REPEAT-NO-MATCH REPEAT-LIMIT 600 DISPLAY job-state"),
                                 true);
  ASSERT_EQ(released.status, 0) << released.out << ReadFile(ipp_.LogPath());
  EXPECT_TRUE(Has(released.out, "job-state (enum) = completed")) << released.out;
  const std::vector<std::string> received = ipp_.ReceivedJobs();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_LT(received[0].size(), received[1].size()) << "the first attempt was cut";
  EXPECT_TRUE(Has(received[1], "filler line")) << received[1];
  EXPECT_TRUE(ipp_.box().SpoolEmpty("laser"));

  // A job that is not held (any more) is not released again.
  const RunResult again = Ipp(JobRequest("Release-Job", "STATUS client-error-not-possible"), true);
  EXPECT_EQ(again.status, 0) << again.out;
}

}  // namespace
}  // namespace vprint::test
