// Every real PPD file of the shared corpus (skipped when it is absent) as
// a printer's file: a text and a PostScript document are printed with -n,
// and the job is checked. Its job-control header and end, when the PPD has
// them, stand outside the PostScript; no job-control text is inside it; and
// Ghostscript interprets the PostScript. When Ghostscript fails, the job is
// tried again without the PPD's own feature blocks: a failure that remains
// is the suite's (a framing error), one that goes away is the PPD's feature
// code, which may use operators of its own printer. Both are counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/frontend_sandbox.hpp"

namespace vprint::test {
namespace {

// Ghostscript's error line for the file, or "" when it interprets cleanly.
std::string GhostscriptError(const std::string& file) {
  const RunResult run = test::Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", file});
  const std::string output = run.out + run.err;
  const size_t error = output.find("Error");
  if (run.status == 0 && error == std::string::npos) return "";
  if (error == std::string::npos) return "status " + std::to_string(run.status);
  return output.substr(error, output.find('\n', error) - error);
}

// The job without its "%%BeginFeature: *" blocks (the PPD's own code).
std::string WithoutPpdFeatureCode(const std::string& job) {
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t begin = job.find("%%BeginFeature: *", at);
    if (begin == std::string::npos) break;
    const size_t end = job.find("%%EndFeature\n", begin);
    if (end == std::string::npos) break;
    out += job.substr(at, begin - at);
    at = end + 13;
  }
  return out + job.substr(at);
}

const std::string kPostscript =
    "%!PS\n/Courier findfont 12 scalefont setfont 72 700 moveto (doc) show showpage\n";
const std::string kUel = "\x1b%-12345X";

struct SweepCounts {
  int jobs = 0;
  int withJobControl = 0;
  int framingErrors = 0;
  int featureCodeErrors = 0;
};

class FrontEndSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = SharedPpdDir();
    if (dir.empty()) GTEST_SKIP() << "no shared PPD folder beside the checkout, and VPRINT_SHARED_PPD names none";
    for (const std::string& name : ListDir(dir)) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".ppd") ppds_.push_back(dir + "/" + name);
    }
    std::vector<std::string> printers;
    for (size_t i = 0; i < ppds_.size(); ++i) {
      const std::string queue = "q" + std::to_string(i);
      printers.push_back(queue + " 127.0.0.9," + queue + " " + ppds_[i] + " LOCAL_NET");
    }
    box_.WritePrinterList(printers);
    WriteFile(box_.userDir() + "/a.txt", "hello\nworld\n");
    WriteFile(box_.userDir() + "/a.ps", kPostscript);
  }

  // Prints the document on queue i and checks the job.
  void Sweep(size_t i, const std::string& document, SweepCounts& counts) {
    const std::string queue = "q" + std::to_string(i);
    const std::string what = ppds_[i] + " " + document;
    RunOptions options = box_.Options();
    options.env["VPrintFileSourceDir"] = box_.userDir();
    const RunResult run = box_.RunFrontEnd({"-P" + queue, "-n", document}, options);
    ASSERT_EQ(run.status, 0) << what << "\n" << run.err;
    const auto data = box_.JobFiles(queue, 'D');
    ASSERT_EQ(data.size(), 1u) << what;
    const std::string job = ReadFile(box_.spoolDir(queue) + "/" + data[0]);
    test::Run({"sh", "-c", "rm -f \"$0\"/[CD]*", box_.spoolDir(queue)});
    ++counts.jobs;

    const bool jobControl = Has(ReadFile(ppds_[i]), "\n*JCLBegin:");
    const size_t start = job.find("%!PS-Adobe-3.0\n");
    ASSERT_NE(start, std::string::npos) << what;
    const std::string header = job.substr(0, start);
    std::string postscript = job.substr(start);
    if (jobControl) {
      ++counts.withJobControl;
      EXPECT_EQ(header.rfind(kUel, 0), 0u) << what << ": the header opens the job";
      const size_t end = postscript.rfind(kUel);
      ASSERT_NE(end, std::string::npos) << what << ": no end sequence";
      postscript = postscript.substr(0, postscript.find(kUel));
    } else {
      EXPECT_EQ(header, "") << what;
    }
    EXPECT_FALSE(Has(postscript, "@PJL")) << what;
    EXPECT_FALSE(Has(postscript, kUel)) << what;
    EXPECT_FALSE(Has(postscript, "%%BeginFeature: *JCL")) << what;

    const std::string file = box_.root() + "/sweep.ps";
    WriteFile(file, postscript);
    const std::string error = GhostscriptError(file);
    if (error.empty()) return;
    WriteFile(file, WithoutPpdFeatureCode(postscript));
    if (GhostscriptError(file).empty()) {
      ++counts.featureCodeErrors;
      std::printf("feature code of %s: %s\n", what.c_str(), error.c_str());
    } else {
      ++counts.framingErrors;
      ADD_FAILURE() << what << ": Ghostscript fails on the suite's own framing";
    }
  }

  FrontEndSandbox box_;
  std::vector<std::string> ppds_;
};

TEST_F(FrontEndSweepTest, EveryCorpusPpdGivesJobsWhoseFramingInterprets) {
  SweepCounts counts;
  for (size_t i = 0; i < ppds_.size(); ++i) {
    for (const char* document : {"a.txt", "a.ps"}) Sweep(i, document, counts);
  }
  std::printf(
      "sweep: %zu PPD files, %d jobs, %d with job control, %d framing errors, %d feature code errors\n",
      ppds_.size(), counts.jobs, counts.withJobControl, counts.framingErrors, counts.featureCodeErrors);
  RecordProperty("feature_code_errors", counts.featureCodeErrors);
  EXPECT_EQ(counts.framingErrors, 0);
  EXPECT_EQ(counts.jobs, static_cast<int>(2 * ppds_.size()));
}

}  // namespace
}  // namespace vprint::test
