// The installer's start: work directory arguments and their exit statuses,
// the free-space check, the site path, and asking for a directory.
#include "setup/installer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/cmdrun.hpp"
#include "common/seams.hpp"
#include "setup/dirprompt.hpp"
#include "setup/installstate.hpp"
#include "setup/setuptexts.hpp"
#include "setup/sitecreate.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::RunInChild;
using test::RunResult;
using test::TempDir;

class SetupStartTest : public ::testing::Test {
 protected:
  // Work directories are made under the sandbox, and VPRINT_SYSROOT with ReloadSeams makes the
  // installer resolve system paths below it. TearDown reverses this so later tests see the real
  // system again.
  void SetUp() override {
    test::MakeDirs(root_ / "tmp");
    test::MakeDirs(root_ / "work");
    setenv("VPRINT_SYSROOT", root_.path().c_str(), 1);
    ReloadSeams();
  }
  void TearDown() override {
    unsetenv("VPRINT_SYSROOT");
    ReloadSeams();
  }
  // The work directory and manual flag the arguments give, or the exit.
  RunResult Arguments(const std::vector<std::string>& arguments) {
    // Runs in a child because ReadSetupArguments may end the process; the child prints work
    // directory, install directory and manual flag, separated by '|'.
    return RunInChild([&] {
      ReadSetupArguments(arguments);
      std::printf("%s|%s|%d", Installer().pTmpDir.c_str(), Installer().pVantraInstallDir.c_str(),
                  Installer().flManual ? 1 : 0);
    });
  }
  TempDir root_;
};

TEST_F(SetupStartTest, ArgumentsChooseTheWorkDirectoryAndManualMode) {
  const std::string tmp = root_ / "tmp", work = root_ / "work";
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      {{}, tmp + "|" + tmp + "/VantraInstall|0"},
      {{"manual", work}, work + "|" + work + "/VantraInstall|1"},
      {{work, "manual"}, work + "|" + work + "/VantraInstall|1"},
      {{tmp, work}, work + "|" + work + "/VantraInstall|0"},  // the last one wins
  };
  for (const Case& c : cases) {
    const RunResult run = Arguments(c.arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.expected);
  }
}

TEST_F(SetupStartTest, RelativeWorkDirectoryIsKeptAbsolute) {
  const RunResult run = RunInChild([&] {
    // chdir happens only in the child so the test process keeps its directory; status 9 marks a
    // failed chdir. The relative "work" must come back as root/work.
    if (chdir(root_.path().c_str()) != 0) std::exit(9);
    ReadSetupArguments({"work"});
    std::printf("%s", Installer().pTmpDir.c_str());
  });
  EXPECT_EQ(run.out, root_ / "work");
}

TEST_F(SetupStartTest, MissingWorkDirectoryEndsWithStatusTwo) {
  // The second path runs through tmp/.. into a directory that does not exist. The error quotes the
  // path exactly as given, and the earlier valid work directory does not save the run.
  for (const std::string& missing : {root_ / "nowhere", root_ / "tmp/../nowhere/x"}) {
    const RunResult run = Arguments({root_ / "work", missing, "manual"});
    EXPECT_EQ(run.status, kExitNoWorkDir);
    EXPECT_EQ(run.out, "ERROR: can't locate file, " + missing + "\n");
  }
  // A file is no work directory either.
  test::WriteFile(root_ / "file", "x");
  EXPECT_EQ(Arguments({root_ / "file"}).status, kExitNoWorkDir);
}

TEST_F(SetupStartTest, TooLittleFreeSpaceEndsWithStatusOne) {
  const RunResult low = RunInChild([&] {
    // The fixture directory is put first in PATH so its programs are found before the system's,
    // and InitSysCmdList runs after that change so the command list picks them up.
    setenv("PATH", (test::FixturePath("setup/lowspace") + ":" + std::getenv("PATH")).c_str(), 1);
    InitSysCmdList();
    ReadSetupArguments({root_ / "work"});
    CheckWorkSpace();
    std::printf("went on");
  });
  EXPECT_EQ(low.status, kExitNoSpace);
  // The limit quoted is 4000000 bytes, and the message ends the process with kExitNoSpace before
  // "went on" is printed.
  EXPECT_EQ(low.out,
            "There isn't enough space in " + root_ / "work" +
                " to perform the installation activities. The temporary work area should be at least 4000000 "
                "bytes. Restart the installation procedure using a work area that has enough space. \nie: 1. "
                "Use /new_work_area_path in place of /tmp\n    2. Run `setup /new_work_area_path`\n");

  const RunResult real = RunInChild([&] {
    InitSysCmdList();
    ReadSetupArguments({root_ / "work"});
    CheckWorkSpace();
    std::printf("went on");
  });
  EXPECT_EQ(real.out, "went on") << "the test machine's /tmp has less than 4,000,000 bytes free";
}

TEST(SitePathTest, SiteLiesBelowTheBaseDirectory) {
  // The site name is appended with one slash, so a base of "/" gives "/X86PagerraVpxxInstall", not
  // a double slash.
  EXPECT_EQ(SitePath("/"), "/X86PagerraVpxxInstall");
  EXPECT_EQ(SitePath("/opt"), "/opt/X86PagerraVpxxInstall");
}

TEST(InstallBaseTest, BaseDirectoryComesFromTheDaemonsStartLine) {
  const struct {
    const char* line;
    const char* base;
  } cases[] = {
      {"\t[ -f /opt/Vantra/vpxx/VPrintD ] && /opt/Vantra/vpxx/VPrintD &\n", "/opt"},
      {"x /usr/local/Vantra/vpxx/VPrintD", "/usr/local"},
      {"/Vantra/vpxx/VPrintD", ""},        // installed right below "/"
      {"\t[ -f /opt/vpxx/VPrintD ]", ""},  // no "/Vantra"
      {"VPrintD", ""},                     // no "/"
  };
  // The base is the part of the path before "/Vantra/vpxx/VPrintD"; a line without "/Vantra" or
  // without any "/" gives an empty base.
  for (const auto& c : cases) EXPECT_EQ(InstallBaseFromLine(c.line), c.base) << c.line;
  // A 300-character base is refused with an empty result, the same as no base at all.
  EXPECT_EQ(InstallBaseFromLine("/" + std::string(300, 'a') + "/Vantra/vpxx/VPrintD"), "");
}

// ChooseDirectory as the user answers it on standard input.
class ChooseDirectoryTest : public SetupStartTest {
 protected:
  // Runs ChooseDirectory in a child with the given text as standard input and "/opt" as the
  // starting default, then prints its return value and the chosen Installer().Name after a marker.
  RunResult Choose(const std::string& input, bool lookForExisting = true) {
    return RunInChild(
        [&] {
          const int chosen = ChooseDirectory({"info one", "info two"}, "/opt", lookForExisting);
          std::printf("\n=> %d %s\n", chosen, Installer().Name.c_str());
        },
        input);
  }
  // Writes a start script under the sandbox whose start line names base;
  // ExistingInstallationIsOfferedFirst expects ChooseDirectory to offer that base as the existing
  // installation.
  void WriteStartScript(const std::string& base) {
    test::MakeDirs(root_ / "etc/rc2.d");
    test::WriteFile(root_ / "etc/rc2.d/SVantraPrintD",
                    "case $1 in\n'start')\n\t[ -f " + base + "/Vantra/vpxx/VPrintD ] && x\n");
  }
};

TEST_F(ChooseDirectoryTest, TypedFullPathBecomesTheNewDefault) {
  // Answers traced: "/srv/print" becomes the prompt's new default, the empty line accepts it, and
  // "y" confirms, so 1 and /srv/print are printed.
  const RunResult run = Choose("/srv/print\n\ny\n");
  EXPECT_EQ(run.out,
            "\ninfo one\ninfo two\n\nEnter the new installation directory [/opt]: "
            "\nEnter the new installation directory [/srv/print]: Do you want to use /srv/print? [y/n] "
            "\n=> 1 /srv/print\n");
}

TEST_F(ChooseDirectoryTest, RelativePathIsRefusedAfterAPause) {
  // The relative answer is refused. The first empty line ends the pause and the second accepts
  // /opt, then "n" declines, so the result is 0 and the name stays /opt.
  const RunResult run = Choose("srv/print\n\n\nn\n");
  EXPECT_NE(run.out.find("[/opt]: This entry must be a full path to the installation directory\n"
                         "\nEnter the new installation directory [/opt]: Do you want to use /opt? [y/n] "),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("=> 0 /opt"), std::string::npos);
}

TEST_F(ChooseDirectoryTest, OverlongPathIsRefused) {
  // A 300-character path is refused like a relative one; the two empty lines then fall back to
  // /opt and "y" confirms it.
  const RunResult run = Choose("/" + std::string(300, 'a') + "\n\n\ny\n");
  EXPECT_NE(run.out.find("This entry must be a full path"), std::string::npos);
  EXPECT_NE(run.out.find("=> 1 /opt"), std::string::npos);
}

TEST_F(ChooseDirectoryTest, ExistingInstallationIsOfferedFirst) {
  const std::string base = root_ / "old";
  WriteStartScript(base);
  const std::string existing =
      "\nExisting installation directory [" + base + "]\n Do you want to use " + base + "? [y/n] ";
  const std::string warning =
      "\nWarning defining another installation directory will invalidate any defined print queues [" + base +
      "]\n Do you want to use " + base + "? [y/n] ";

  // "y" accepts the existing directory at once; after "n", a warning prompt asks again and "y"
  // there also accepts it.
  EXPECT_EQ(Choose("y\n").out, existing + "\n=> 1 " + base + "\n");
  EXPECT_EQ(Choose("n\ny\n").out, existing + warning + "\n=> 1 " + base + "\n");
  // Declined twice: the existing directory is the default of the prompt.
  const RunResult declined = Choose("n\nn\n\nn\n");
  EXPECT_NE(declined.out.find(warning + "\ninfo one\ninfo two\n\nEnter the new installation directory [" +
                              base + "]: "),
            std::string::npos)
      << declined.out;
  EXPECT_NE(declined.out.find("=> 0 " + base), std::string::npos);
  // A site is never offered the existing installation.
  EXPECT_EQ(Choose("\ny\n", false).out.find("Existing"), std::string::npos);
}

TEST_F(ChooseDirectoryTest, EndOfInputEndsTheProcess) {
  // Input ends before the confirmation question is answered, and the process exits with status 1
  // before the marker is printed.
  const RunResult run = Choose("/srv\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.find("=>"), std::string::npos);
}

}  // namespace
}  // namespace vprint
