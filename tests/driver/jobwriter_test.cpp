// The job stream writer: detection, header, feature code in PPD order, the
// copies block and the document copy with its end-of-job bytes.
#include "driver/jobwriter.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "driver/docsource.hpp"
#include "driver/runstate.hpp"
#include "ppd/ppd.hpp"
#include "tests/support/featuretable.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::TempDir;

// The fixed pieces GenSetup puts around the feature blocks; the copies block shows NumCopies 2
// because LoadStore sets that count.
const std::string kSetupStart = "%%BeginSetup\n";
const std::string kCopiesBlock =
    "%%BeginFeature: Copies \n<< /NumCopies 2 >> setpagedevice\n%%EndFeature\n\n";
const std::string kSetupEnd = "%%EndSetup\n\n";

// Builds one feature block as the writer emits it: the keyword with its '*', the option, the code
// on its own line, and a blank line after %%EndFeature.
std::string Block(const std::string& keyword, const std::string& option, const std::string& code) {
  return "%%BeginFeature: *" + keyword + " " + option + "\n" + code + "\n%%EndFeature\n\n";
}

// The writer keeps its state in the shared JobWriter() object. SetUp points its stream at a fresh
// file in a temporary directory, and TearDown closes it and releases the feature table and the PPD
// store, leaving nothing for the next test.
class JobWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    outPath_ = dir_ / "job";
    JobWriter().pPrintOut = std::fopen(outPath_.c_str(), "w");
    ASSERT_NE(JobWriter().pPrintOut, nullptr);
    JobWriter().pPerson = "alice";
    JobWriter().pInputFile = "/home/alice/doc.ps";
    InitJobParams(&JobWriter().job_params);
  }
  void TearDown() override {
    if (JobWriter().pPrintOut != nullptr) std::fclose(JobWriter().pPrintOut);
    JobWriter().pPrintOut = nullptr;
    ReleaseFeatureTable();
    ReleasePpdStore();
  }
  // Loads the fixture PPD with its diagnostics captured and thrown away, builds the feature table
  // from it, and sets two copies to match kCopiesBlock.
  void LoadStore() {
    testing::internal::CaptureStderr();
    ASSERT_EQ(LoadPpdFile(test::FixturePath("ppd/basic.ppd").c_str()), kPpdLoaded);
    testing::internal::GetCapturedStderr();
    BuildFeatureTable(2);
    JobWriter().job_params.NumCopies = 2;
  }
  std::string Output() {
    // Flushes first, since the stream buffers and the file would otherwise lack the latest output.
    std::fflush(JobWriter().pPrintOut);
    return test::ReadFile(outPath_);
  }
  std::string Path(const std::string& name, const std::string& content) {
    std::string path = dir_ / name;
    test::WriteFile(path, content);
    return path;
  }
  // The document as the front end hands it to the writer: open, with its sample.
  vprint::Document Opened(const std::string& name, const std::string& content) {
    // The sample is the first kDocumentSampleSize bytes of the content, as the front end would
    // have read them.
    vprint::Document document;
    document.fd.Reset(open(Path(name, content).c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(document.fd.valid());
    document.sample = content.substr(0, kDocumentSampleSize);
    return document;
  }
  Feature& Entry(const char* name) {
    // Walks the table up to its End entry. An unknown name records a failure and returns the first
    // entry, so the caller still has something to write to.
    for (Feature* f = JobWriter().features; f->FeatureKind != FeatureEntryKind::End; ++f) {
      if (f->pName != nullptr && std::string(f->pName) == name) return *f;
    }
    ADD_FAILURE() << name;
    return JobWriter().features[0];
  }

  TempDir dir_;
  std::string outPath_;
};

TEST_F(JobWriterTest, HeaderLines) {
  // The copy count line comes from NumCopies, and the owner and job name lines come from pPerson
  // and pInputFile.
  JobWriter().job_params.NumCopies = 3;
  WriteHeader();
  EXPECT_EQ(Output(),
            "%!PS-Adobe-3.0\n%%VNTbegin\n%%VNTJOBOWNER=alice\n%%VNTJOBNAME=/home/alice/doc.ps\n"
            "%%VNTNUMDOCUMENTS=1\n%%VNTCOPYCOUNT=3\n%%VNTend\n");
}

// Table order: PageSize(30) Duplex(30) Collate(10) Option_21(0) InputSlot(0).
TEST_F(JobWriterTest, FeatureBlocksFollowOrderWithTiesInTableOrder) {
  // Blocks come out by ascending order value and, on equal values, in table order. At 0, Option_21
  // comes before InputSlot; Collate follows at 10; at 30, PageSize comes before Duplex, whose
  // selection 1 is DuplexNoTumble. The copies block follows all features.
  LoadStore();
  Entry("Duplex").Selection = 1;
  GenSetup();
  EXPECT_EQ(Output(),
            kSetupStart + Block("Option_21", "False", "") +
                Block("InputSlot", "Envelope", "<< /MediaPosition 1 >> setpagedevice") +
                Block("Collate", "False", "<< /Collate false >> setpagedevice") +
                Block("PageSize", "A4", "<< /PageSize [595 842] >> setpagedevice") +
                Block("Duplex", "DuplexNoTumble", "<< /Duplex true /Tumble false >> setpagedevice") +
                kCopiesBlock + kSetupEnd);
}

TEST_F(JobWriterTest, DisabledFeaturesOptionsAndBadSelectionsAreLeftOut) {
  LoadStore();
  // A State of 1 on the selected option drops PageSize, and on the item it drops Collate.
  // Selections 2 and -1 fall outside the option list and are skipped. Only Option_21 remains, and
  // GenPpdCode writes no setup wrapper around it.
  FindPpdItem("PageSize")->pOptions[1].State = 1;  // the selected A4
  FindPpdItem("Collate")->State = 1;
  Entry("Duplex").Selection = 2;  // out of range
  Entry("InputSlot").Selection = -1;
  GenPpdCode();
  EXPECT_EQ(Output(), Block("Option_21", "False", ""));
}

// A table as the feature menus make it: a group entry (no order of its own,
// never written) and a feature whose order can never be taken.
TEST_F(JobWriterTest, GroupEntriesAndTheLargestOrderAreNeverWritten) {
  LoadStore();
  PpdItem* duplex = FindPpdItem("Duplex");
  // With the largest int as its order, Duplex is never written, and its emitted flag stays 0.
  duplex->Order = 2147483647;
  Feature table[] = {
      {"General", pMainGroup->pMembers[0], FeatureEntryKind::Group, nullptr, 0, 0, 0},
      {"Duplex", duplex, FeatureEntryKind::Choice, nullptr, 1, 0, 0},
      {"PageSize", FindPpdItem("PageSize"), FeatureEntryKind::Choice, nullptr, 2, 2, 0},
      {nullptr, nullptr, FeatureEntryKind::Copies, nullptr, 3, 2, 0},
      {nullptr, nullptr, FeatureEntryKind::End, nullptr, 0, 0, 0},
  };
  // FeatureCnt counts the four entries before the End entry.
  JobWriter().features = table;
  JobWriter().FeatureCnt = 4;
  GenPpdCode();
  // Detached before the checks so no later call reaches the stack array through the shared writer
  // state.
  JobWriter().features = nullptr;
  EXPECT_EQ(Output(), Block("PageSize", "Legal", "<< /PageSize [612 1008] >> setpagedevice"));
  // The group entry is marked emitted without producing any text, and GenPpdCode does not write
  // the copies entry.
  EXPECT_EQ(table[0].flEmitted, 1);
  EXPECT_EQ(table[1].flEmitted, 0);
  EXPECT_EQ(table[2].flEmitted, 1);
  EXPECT_EQ(table[3].flEmitted, 0);
}

TEST_F(JobWriterTest, SecondDocumentOfARequestCarriesOnlyTheCopiesBlock) {
  LoadStore();
  GenSetup();
  // Output() returns the whole file, so the second call's text is what follows the first.
  std::string first = Output();
  GenSetup();
  std::string both = Output();
  EXPECT_NE(first.find("%%BeginFeature: *PageSize A4"), std::string::npos);
  // The first GenSetup marks its features emitted. The second, for the next document of the same
  // request, finds none left and writes only the wrapper and the copies block.
  EXPECT_EQ(both.substr(first.size()), kSetupStart + kCopiesBlock + kSetupEnd);
}

TEST_F(JobWriterTest, DetectsDocumentTypeFromTheSample) {
  struct Case {
    std::string content;
    DocumentType type;
  };
  // A "%!" start, also after leading 0x04 bytes, means PostScript; an empty or one-character "%"
  // sample is text. An ESC anywhere in the sample means PCL, but a NUL ends the scan. With 254
  // leading 'a's the ESC is read; with 255 it lies outside.
  const Case cases[] = {
      {"%!PS-Adobe-3.0\n", DocumentType::Postscript},
      {"\x04\x04%!PS\n", DocumentType::Postscript},
      {"plain text\n", DocumentType::Text},
      {"", DocumentType::Text},
      {"%", DocumentType::Text},
      {"\x1b%-12345X@PJL\n", DocumentType::PclOther},
      {"text then \x1b"
       "E",
       DocumentType::PclOther},
      {std::string("abc\0\x1b", 5), DocumentType::Text},     // the sample ends at NUL
      {std::string(255, 'a') + "\x1b", DocumentType::Text},  // beyond the sample
      {std::string(254, 'a') + "\x1b", DocumentType::PclOther},
  };
  // A new file name per case keeps each document apart.
  int n = 0;
  for (const Case& c : cases) {
    JobWriter().pInputFile = "doc";
    LoadDocument(Opened("doc" + std::to_string(n++), c.content));
    EXPECT_EQ(JobWriter().job_params.Type, c.type) << testing::PrintToString(c.content);
    // EXPECT_EQ on two char pointers compares addresses, so pName must be pInputFile itself, not a
    // copy.
    EXPECT_EQ(JobWriter().job_params.pName, JobWriter().pInputFile);
  }
}

TEST_F(JobWriterTest, TheCopyStartsAtTheDocumentsStartWhereverItsDescriptorStands) {
  vprint::Document document = Opened("read.ps", "\x04%!PS\nshowpage\n");
  char skip[3];
  // Three bytes are read so that the descriptor no longer stands at offset 0.
  ASSERT_EQ(read(document.fd.get(), skip, 3), 3);  // somebody read before us
  LoadDocument(document);
  EXPECT_EQ(JobWriter().job_params.Type, DocumentType::Postscript);
  // Each WriteFile starts again from offset 0, so two calls give two full copies, each without the
  // leading 0x04.
  WriteFile(document);
  WriteFile(document);
  EXPECT_EQ(Output(), "%!PS\nshowpage\n%!PS\nshowpage\n");
}

TEST_F(JobWriterTest, CopyDropsEndOfJobBytesAtBothEndsAcrossBlocks) {
  struct Case {
    std::string name;
    std::string content;
    DocumentType type;
    std::string expected;
  };
  const std::string body(2000, 'x');
  // Runs of 0x04 are dropped at both ends for PostScript and text, but kept inside the document
  // and in PCL. The 2500-byte leading run is dropped whole. Of "%!" plus 2100 trailing 0x04, the
  // first 2000 bytes are kept and only the final 102 dropped.
  const Case cases[] = {
      {"ends", "\x04\x04%!PS\nbody\x04\x04", DocumentType::Postscript, "%!PS\nbody"},
      {"inner", "%!PS\n\x04middle\x04\n", DocumentType::Postscript, "%!PS\n\x04middle\x04\n"},
      {"leading run over a block", std::string(2500, '\x04') + "%!PS\n", DocumentType::Postscript, "%!PS\n"},
      {"alone in the last block", body + "\x04", DocumentType::Postscript, body},
      {"trailing run over a block", "%!" + std::string(2100, '\x04'), DocumentType::Text,
       "%!" + std::string(1998, '\x04')},
      {"only end-of-job bytes", std::string(10, '\x04'), DocumentType::Text, ""},
      {"pcl unchanged",
       "\x04\x1b"
       "E text\x04",
       DocumentType::PclOther,
       "\x04\x1b"
       "E text\x04"},
      {"empty", "", DocumentType::Postscript, ""},
  };
  for (const Case& c : cases) {
    // Reopening with "w" truncates the file, so each case is checked on its own output.
    std::fclose(JobWriter().pPrintOut);
    JobWriter().pPrintOut = std::fopen(outPath_.c_str(), "w");
    JobWriter().job_params.Type = c.type;
    WriteFile(Opened("in", c.content));
    EXPECT_EQ(Output(), c.expected) << c.name;
  }
}

TEST_F(JobWriterTest, FailedWriteEndsTheProcessWithStatusZero) {
  std::fclose(JobWriter().pPrintOut);
  // Every write to /dev/full fails with ENOSPC; the writer reports it and exits with status 0.
  JobWriter().pPrintOut = std::fopen("/dev/full", "w");
  ASSERT_NE(JobWriter().pPrintOut, nullptr);
  FrontEnd().pPrintFile.reset(SaveStr("%s", "/dev/full"));
  const vprint::Document document = Opened("doc.ps", "%!PS\n" + std::string(5000, 'x'));
  // The message names the file that receives the job, with the reason.
  EXPECT_EXIT(WriteFile(document), testing::ExitedWithCode(0),
              "ERROR: Can't write to /dev/full: No space left on device");
  // When the stream is the spool's data file, whose name is made from the
  // user's document, the message names the spool directory instead.
  FrontEnd().pDFile.reset(SaveStr("%s", "/dev/full"));
  EXPECT_EXIT(WriteFile(document), testing::ExitedWithCode(0),
              "ERROR: Can't write to the spool directory /dev: No space left on device");
  // Both names are cleared so no later test finds them in the shared front-end state.
  FrontEnd().pDFile.reset();
  FrontEnd().pPrintFile.reset();
}

TEST_F(JobWriterTest, TextLayoutTakesThePageSizeOfTheSelectedOption) {
  SetupAscIIParams();  // no store at all
  // Without a PPD store the page falls back to 612 by 792.
  EXPECT_EQ(JobWriter().TextJobParams.Width, 612);
  EXPECT_EQ(JobWriter().TextJobParams.Height, 792);
  LoadStore();
  // Orientation 1 is copied into the layout and yields a rotation of 90, while 595 by 842 comes
  // from the selected A4 code.
  JobWriter().job_params.Orientation = 1;
  SetupAscIIParams();
  EXPECT_EQ(JobWriter().TextJobParams.Width, 595);
  EXPECT_EQ(JobWriter().TextJobParams.Height, 842);
  EXPECT_EQ(JobWriter().TextJobParams.Orientation, 1);
  EXPECT_EQ(JobWriter().TextJobParams.Rotation, 90);
  EXPECT_EQ(JobWriter().TextJobParams.LeftMargin, 18);
  EXPECT_EQ(JobWriter().TextJobParams.RightMargin, 18);
  EXPECT_STREQ(JobWriter().TextJobParams.pFont, "Courier");
  EXPECT_EQ(JobWriter().TextJobParams.FontSize, 10);
  EXPECT_EQ(JobWriter().TextJobParams.Leading, 11);
  EXPECT_EQ(JobWriter().TextJobParams.TabSize, 8);
  // With the page size not in brackets, the code is not read as a size, and the 612 by 792 default
  // returns.
  FindPpdItem("PageSize")->pOptions[1].pCode = const_cast<char*>("<< /PageSize 595 842 >>");
  SetupAscIIParams();
  EXPECT_EQ(JobWriter().TextJobParams.Width, 612);
  EXPECT_EQ(JobWriter().TextJobParams.Height, 792);
}

TEST_F(JobWriterTest, PostScriptJobStreamInterpretsInGhostscript) {
  // Skipped where Ghostscript is absent, since the check runs the real interpreter.
  if (std::system("command -v gs > /dev/null 2>&1") != 0) GTEST_SKIP() << "gs not installed";
  LoadStore();
  const vprint::Document document = Opened("doc.ps",
                                           "\x04%!PS\n/Courier findfont 12 scalefont setfont\n"
                                           "72 720 moveto (Hello) show showpage\n\x04");
  JobWriter().pInputFile = "doc.ps";
  LoadDocument(document);
  ASSERT_EQ(JobWriter().job_params.Type, DocumentType::Postscript);
  for (int i = 0; i < 2; ++i) {  // a request of two documents
    WriteHeader();
    GenSetup();
    WriteFile(document);
  }
  std::fclose(JobWriter().pPrintOut);
  JobWriter().pPrintOut = nullptr;
  test::RunResult gs =
      test::Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", outPath_});
  EXPECT_EQ(gs.status, 0) << gs.out << gs.err;
  EXPECT_EQ(gs.err, "");
  // One page per document: the bounding-box device reports each page.
  test::RunResult pages =
      test::Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", outPath_});
  int count = 0;
  // Counts the %%BoundingBox lines the bbox device writes to standard error; each search restarts
  // one character past the previous match.
  for (size_t at = pages.err.find("%%BoundingBox"); at != std::string::npos;
       at = pages.err.find("%%BoundingBox", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2) << pages.err;
}

}  // namespace
}  // namespace vprint
