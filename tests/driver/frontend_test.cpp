// The front end's command line: file name completion and the option walk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/fullname.hpp"
#include "driver/options.hpp"

namespace vprint {
namespace {

// Pairs a name as typed with the name GenFullName must return for it.
struct NameCase {
  const char* name;
  const char* expected;
};

// Relative names get the source directory /home/ann and "~/" names get the home /users/ann; the
// prefixes differ, so each expected result shows which one was used. TearDown clears the source
// directory so no later test inherits it.
class FullNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSourceDir("/home/ann");
    setenv("HOME", "/users/ann", 1);
  }
  void TearDown() override { SetSourceDir(nullptr); }
};

TEST_F(FullNameTest, CompletesNamesFromTheSourceDirectoryAndHome) {
  // Relative names get the directory prefixed, with a leading "./" dropped but "../" kept as
  // typed. Absolute names pass unchanged, "~/" is replaced by HOME, and blanks, semicolons and
  // quotes are kept untouched.
  const NameCase cases[] = {
      {"report.txt", "/home/ann/report.txt"},
      {"./a.txt", "/home/ann/a.txt"},
      {"../a.txt", "/home/ann/../a.txt"},
      {".profile", "/home/ann/.profile"},
      {"sub/dir/x", "/home/ann/sub/dir/x"},
      {"/etc/motd", "/etc/motd"},
      {"~/letters/x.ps", "/users/ann/letters/x.ps"},
      {"a b;c'd", "/home/ann/a b;c'd"},
  };
  for (const auto& c : cases) {
    PoolStr full(GenFullName(c.name));
    EXPECT_STREQ(full.get(), c.expected) << c.name;
  }
  // A null name yields an empty string rather than ending the run.
  PoolStr none(GenFullName(nullptr));
  EXPECT_STREQ(none.get(), "");
}

TEST_F(FullNameTest, WithoutSourceDirectoryTheWorkingDirectoryIsTheUsers) {
  // Clearing the source directory makes completion fall back to the process's working directory,
  // which the test reads with getcwd for the expected value.
  SetSourceDir(nullptr);
  char cwd[512];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  PoolStr full(GenFullName("x.txt"));
  EXPECT_EQ(std::string(full.get()), std::string(cwd) + "/x.txt");
}

TEST_F(FullNameTest, NamesThatCannotBeCompletedEndTheRunWithStatus1) {
  // Only the "~/" form is completed: "~user", a bare "~/" and an unset HOME each end the process
  // with status 1. Each message is matched as a regular expression against the child's standard
  // error.
  EXPECT_EXIT(GenFullName("~ann/x"), ::testing::ExitedWithCode(1),
              "ERROR: '/' was expected after'~' in ~ann/x\n");
  EXPECT_EXIT(GenFullName("~/"), ::testing::ExitedWithCode(1),
              "ERROR: a filename was expected after\"~/\" in ~/\n");
  // The block runs in the death-test child, so removing HOME there leaves the parent's environment
  // as SetUp made it.
  EXPECT_EXIT(
      {
        unsetenv("HOME");
        GenFullName("~/x");
      },
      ::testing::ExitedWithCode(1), "ERROR: Environment variable HOME has not been defined.\n");
}

TEST_F(FullNameTest, NameBeyondTheBufferIsRefusedNotCut) {
  // "/home/ann/" is 10 characters: 245 more fill the 255 the buffer holds.
  const std::string fits(245, 'f');
  // 10 + 245 = 255, exactly the limit, so the name comes back whole.
  PoolStr full(GenFullName(fits.c_str()));
  EXPECT_EQ(std::string(full.get()).size(), 255u);
  // The dropped "./" does not count: "./" plus 245 characters also completes to 255.
  EXPECT_EQ(std::string(PoolStr(GenFullName(("./" + fits).c_str())).get()).size(), 255u);
  // The message gives the limit of the completed name and what it leaves the
  // name as typed in this directory.
  struct Case {
    std::string name;
    std::string message;
  };
  // Each allowance is 255 minus the prefix added plus the prefix removed. A plain name allows 255
  // - 10 = 245, and 245 + 2 = 247 when "./" is dropped. For "~/", "/users/ann/" is 11 characters,
  // so 11 + 250 = 261 and 255 - 11 + 2 = 246. An absolute name has no directory, so its message
  // gives only its own length.
  const Case cases[] = {
      {std::string(246, 'f'),
       "is 256 characters with its directory /home/ann; a file name holds at most 255 characters with its "
       "directory, so at most 245 here"},
      {"./" + std::string(246, 'f'), "is 256 characters with its directory /home/ann; .* so at most 247 here"},
      {"~/" + std::string(250, 'f'), "is 261 characters with its directory /users/ann; .* so at most 246 here"},
      {"/" + std::string(255, 'a'), "is 256 characters; a file name holds at most 255\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(GenFullName(c.name.c_str()), ::testing::ExitedWithCode(1), "file name too long: .*" + c.message)
        << c.name;
  }
}

// argv built from strings, as the system passes it (entries may be replaced).
class Argv {
 public:
  // argv[0] is inserted before any pointer is taken, so every pointer refers to an element that no
  // later insert moves; the trailing null entry mirrors the argv the system passes.
  explicit Argv(std::vector<std::string> args) : storage_(std::move(args)) {
    storage_.insert(storage_.begin(), "vprvpxxtty");
    for (auto& arg : storage_) pointers_.push_back(arg.data());
    pointers_.push_back(nullptr);
  }
  // Counts argv[0] as well, as the system's argc does.
  int argc() const { return static_cast<int>(storage_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

// Copies the FilesCnt entries starting at pFiles, the document list that ParseCommandLine left.
std::vector<std::string> Documents(const CommandLine& line) {
  return std::vector<std::string>(line.pFiles, line.pFiles + line.FilesCnt);
}

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSourceDir("/src"); }
  void TearDown() override { SetSourceDir(nullptr); }
};

TEST_F(OptionsTest, EveryOptionMovesTheStartOfTheDocumentList) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> documents;
  };
  // The list starts at argv[1 + number of options], counting options wherever they stand. In {"a",
  // "-n", "b", "c"} one option puts the start at argv[2], "-n", and "a" is passed over. Non-option
  // names are completed in place, so "b" and "c" come back under /src/.
  const Case cases[] = {
      {{"-Plaser", "-n", "report.txt"}, {"/src/report.txt"}},
      {{"-Plaser", "report.txt", "-n"}, {"-n"}},            // report.txt is passed over
      {{"a", "-n", "b", "c"}, {"-n", "/src/b", "/src/c"}},  // names completed in place
      {{"-dq", "-i", "/x/1", "/x/2"}, {"/x/1", "/x/2"}},
      {{"-n"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    Argv args(c.args);
    CommandLine line;
    ASSERT_EQ(ParseCommandLine(args.argc(), args.argv(), line), OptionResult::kDocuments);
    EXPECT_EQ(Documents(line), c.documents) << ::testing::PrintToString(c.args);
  }
}

TEST_F(OptionsTest, OptionsAreRecognisedByTheirFirstCharacters) {
  // Only the first character after '-' selects the option, so "-nomenu", "-iface" and "-filter"
  // act as -n, -i and -f. The -s value is completed like a document name, with "~/" taken from
  // HOME, which is set before parsing.
  Argv args({"-Plaser", "-nomenu", "-iface", "-filter", "-s~/../set", "doc"});
  setenv("HOME", "/h", 1);
  CommandLine line;
  ASSERT_EQ(ParseCommandLine(args.argc(), args.argv(), line), OptionResult::kDocuments);
  EXPECT_STREQ(line.pPrinterQueue.get(), "laser");
  EXPECT_FALSE(line.flDisplayMenu);
  EXPECT_TRUE(line.flInterface);
  EXPECT_TRUE(line.flFilter);
  EXPECT_STREQ(line.pSettingsFile.get(), "/h/../set");
  EXPECT_EQ(Documents(line), std::vector<std::string>{"/src/doc"});

  // -P and -d set the same queue, and the later one wins.
  Argv later({"-Pfirst", "-dsecond", "x"});
  CommandLine last;
  ASSERT_EQ(ParseCommandLine(later.argc(), later.argv(), last), OptionResult::kDocuments);
  EXPECT_STREQ(last.pPrinterQueue.get(), "second");
}

TEST_F(OptionsTest, UsageErrorsAndSettingsMode) {
  struct Case {
    std::vector<std::string> args;
    OptionResult result;
    const char* ppd;  // settings mode only
  };
  // A value must be attached to its option letter, so a separate "x" is not taken and -P, -d and
  // -s without one are errors. -g is accepted only as "-gs", whose attached remainder, possibly
  // empty, becomes the settings PPD.
  const Case cases[] = {
      {{"-P", "x"}, OptionResult::kUsageError, nullptr},
      {{"-d"}, OptionResult::kUsageError, nullptr},
      {{"-s", "x"}, OptionResult::kUsageError, nullptr},
      {{"-x", "x"}, OptionResult::kUsageError, nullptr},
      {{"-", "x"}, OptionResult::kDocuments, nullptr},  // "-" is standard input, a document
      {{"-gx.ppd"}, OptionResult::kUsageError, nullptr},
      {{"-n", "-g"}, OptionResult::kUsageError, nullptr},
      {{"-gs"}, OptionResult::kSettingsMode, ""},
      {{"-n", "-gsmodel.ppd", "-bogus"}, OptionResult::kSettingsMode, "model.ppd"},  // later ones unread
  };
  for (const auto& c : cases) {
    Argv args(c.args);
    CommandLine line;
    EXPECT_EQ(ParseCommandLine(args.argc(), args.argv(), line), c.result) << ::testing::PrintToString(c.args);
    // pSettingsPpd is checked only for the settings-mode cases, the ones that give a ppd.
    if (c.ppd != nullptr) {
      EXPECT_STREQ(line.pSettingsPpd.get(), c.ppd);
    }
  }
}

}  // namespace
}  // namespace vprint
