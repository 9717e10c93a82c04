// vpoptions as administrators run it: the feature listing, the constraint
// listing, and its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::Run;
using test::RunResult;

// Runs the built vpoptions with the given arguments and default run options.
RunResult Vpoptions(const std::vector<std::string>& args) {
  std::vector<std::string> argv{test::BinPath("vpoptions")};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv);
}

TEST(VpoptionsTest, ListsChoiceFeaturesDepthFirstWithTheDefaultMarked) {
  RunResult run = Vpoptions({test::FixturePath("ppd/basic.ppd")});
  EXPECT_EQ(run.status, 0);
  // Each line is keyword/label followed by its choices, with * before the default choice.
  EXPECT_EQ(run.out,
            "PageSize/Page Size: Letter *A4 Legal\n"
            "Duplex/Two-Sided: *None DuplexNoTumble\n"
            "Collate/Collate: *False True\n"
            "Option_21/Finisher: *False True\n"
            "InputSlot/Paper Source: Upper *Envelope\n");
  // A parser warning goes to stderr while the run still ends with status 0.
  EXPECT_NE(run.err.find("basic.ppd[51]: missing keyword\n"),
            std::string::npos);  // parser warnings pass through
}

TEST(VpoptionsTest, ListsStoredConstraintsInFileOrder) {
  RunResult run = Vpoptions({"-c", test::FixturePath("ppd/basic.ppd")});
  EXPECT_EQ(run.status, 0);
  // Constraints are printed as they are stored, including entries that name a keyword without a
  // choice.
  EXPECT_EQ(run.out,
            "*PageSize Legal *InputSlot Envelope\n"
            "*Duplex *InputSlot Envelope\n"
            "*Duplex *PageSize Legal\n"
            "*Option_21 False *Collate\n"
            "*InstallableOptions *Duplex DuplexNoTumble\n"
            "*NickName *PageSize\n");
}

// Constraints on the options of a Boolean listed True first stay with their
// options when the two change places.
TEST(VpoptionsTest, ConstraintsFollowSwappedBooleanOptions) {
  test::TempDir dir;
  std::string path = dir / "swap.ppd";
  // Staple lists True before False, and its constraints name both choices.
  test::WriteFile(path,
                  "*PPD-Adobe: \"4.3\"\n"
                  "*OpenUI *Staple: Boolean\n*Staple True: \"t\"\n*Staple False: \"f\"\n*CloseUI: *Staple\n"
                  "*OpenUI *Bind: PickOne\n*Bind None: \"\"\n*Bind Edge: \"\"\n*CloseUI: *Bind\n"
                  "*UIConstraints: *Staple True *Bind Edge\n*UIConstraints: *Staple False *Bind None\n"
                  "*UIConstraints: *Staple True *Bind None\n");
  RunResult features = Vpoptions({path});
  // The feature listing puts False first.
  EXPECT_EQ(features.out, "Staple/Staple: *False True\nBind/Bind: *None Edge\n");
  RunResult constraints = Vpoptions({"-c", path});
  // Each constraint still names the same choice it named in the file, in the file's order.
  EXPECT_EQ(constraints.out, "*Staple True *Bind Edge\n*Staple False *Bind None\n*Staple True *Bind None\n");
}

TEST(VpoptionsTest, FailuresEndWithStatusOne) {
  test::TempDir dir;
  std::string faulty = dir / "faulty.ppd";
  test::WriteFile(faulty, "*PPD-Adobe: \"4.3\"\n*OpenUI *Broken\n");
  std::string text = dir / "notes.txt";
  test::WriteFile(text, "Meeting notes\nnothing here is a PPD keyword\n");
  std::string empty = dir / "empty.ppd";
  test::WriteFile(empty, "");
  std::string cut = dir / "cut.ppd";
  test::WriteFile(cut, "*PPD-Adobe: \"4.3\"\n*OpenUI *A: PickOne\n*A X: \"(x) pop");
  // Builds the two-line report for a file that is refused: the located error, then the summary
  // line.
  auto refused = [](const std::string& file, int line, const std::string& why) {
    return "ERROR: " + file + "[" + std::to_string(line) + "]: " + why + "\nError(s) in PPD file \"" + file + "\"\n";
  };
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // A file with an unclosed *OpenUI gives only the summary line; a missing file, no arguments and
  // an unknown flag each give their own single line.
  const Case cases[] = {
      {{dir / "absent.ppd"}, "ERROR: couldn't open " + (dir / "absent.ppd") + "\n"},
      {{"-c", faulty}, "Error(s) in PPD file \"" + faulty + "\"\n"},
      {{text}, refused(text, 1, "the first line is not *PPD-Adobe: not a PPD file")},
      {{"-c", empty}, refused(empty, 1, "the file is empty, not a PPD file")},
      {{cut}, refused(cut, 3, "the file ends inside the quoted value that starts here")},
      {{}, "usage: vpoptions [-c] FILE.ppd\n"},
      {{"-x", faulty}, "usage: vpoptions [-c] FILE.ppd\n"},
  };
  for (const Case& c : cases) {
    RunResult run = Vpoptions(c.args);
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.err, c.err);
    // No failure prints anything on stdout.
    EXPECT_EQ(run.out, "");
  }
}

// Run through the command wrapper, in the installation directory: a relative
// name is taken in the directory the user ran the command from.
TEST(VpoptionsTest, RelativeNamesAreTheUsersDirectory) {
  test::TempDir dir;
  test::WriteFile(dir / "mine.ppd",
                  "*PPD-Adobe: \"4.3\"\n*OpenUI *Staple: Boolean\n*Staple True: \"t\"\n*Staple False: \"f\"\n*CloseUI: *Staple\n");
  test::RunOptions options;
  // VPrintFileSourceDir gives the user's directory; with the working directory at "/", mine.ppd
  // can only be found there.
  options.env["VPrintFileSourceDir"] = dir.path();
  options.cwd = "/";
  RunResult run = test::Run({test::BinPath("vpoptions"), "mine.ppd"}, options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Staple/Staple: *False True\n");
}

}  // namespace
}  // namespace vprint
