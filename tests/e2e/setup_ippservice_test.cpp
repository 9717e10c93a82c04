// An installation that holds vprint-ipp gets it as a service beside the
// daemon's, and its removal takes the service away again. The package's
// vprint-ipp is a stand-in that notes how it is run; a stand-in systemctl
// records what the installer asks of the service manager.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/setup_sandbox.hpp"

namespace vprint::test {
namespace {

// Menu answers: 1 to install, an empty line to accept the offered directory, then y to the
// question that follows.
constexpr char kInstallDefault[] = "1\n\ny\n";
// Passed to SetupSandbox as an extra program, so it goes into the package as vprint-ipp with mode
// 755. Each run appends its arguments as one line to vprint-ipp.ran beside the script. Ran()
// therefore lists every invocation in order, and an empty result shows it never ran.
constexpr char kStandIn[] =
    "#!/bin/sh\n# stand-in IPP server: notes each run beside itself\n"
    "echo \"$*\" >>\"$(dirname \"$0\")/vprint-ipp.ran\"\n";

class SetupIppServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { box_.MakeSite(site()); }
  std::string site() const { return box_.root() + "/source"; }
  // Runs the site's copy of setup rather than the built one, so the installer starts from the site
  // it installs from.
  RunResult Setup(const std::string& input, const std::vector<std::string>& arguments = {}) const {
    return box_.RunSetup(input, arguments, site() + "/setup");
  }
  std::string Ran() const { return ReadFile(box_.defaultApp() + "/vprint-ipp.ran"); }
  SetupSandbox box_{{{"vprint-ipp", kStandIn}}};
};

TEST_F(SetupIppServiceTest, WhereSystemdRunsItsUnitIsWrittenEnabledStartedAndRemovedAgain) {
  // This directory under the sysroot is what makes the installer choose systemd units; the second
  // test leaves it out and gets boot scripts.
  MakeDirs(box_.sys("/run/systemd/system"));
  const RunResult run = Setup(kInstallDefault);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string app = box_.defaultApp();
  const std::string unit = box_.sys("/etc/systemd/system/vprint-ipp.service");
  EXPECT_EQ(ModeOf(unit), 0644);
  const std::string text = ReadFile(unit);
  for (const std::string& line :
       {"ExecStart=\"" + app + "/vprint-ipp\" server -o log-file=- -o log-level=warn\n",
        "ExecStop=\"" + app + "/vprint-ipp\" shutdown\n", std::string("Wants=vprintd.service\n"),
        std::string("Type=simple\n"), std::string("WantedBy=multi-user.target\n")})
    EXPECT_TRUE(Has(text, line)) << line << text;
  // The daemon's unit is reloaded, enabled and restarted before the IPP unit, which matches the
  // Wants= line that ties vprint-ipp to vprintd.service.
  EXPECT_EQ(box_.SystemctlCalls(),
            "daemon-reload\nenable vprintd.service\nrestart vprintd.service\n"
            "daemon-reload\nenable vprint-ipp.service\nrestart vprint-ipp.service\n");
  EXPECT_EQ(Ran(), "") << "the service manager starts it, not the installer";
  EXPECT_TRUE(Has(run.out, "  IPP printers      service vprint-ipp.service, enabled and started\n"))
      << run.out;
  EXPECT_FALSE(FileExists(box_.sys("/etc/rc2.d/SVantraPrintIpp")));

  // Spool data of the IPP server; remove --all is expected to delete it along with the unit.
  MakeDirs(box_.sys("/var/spool/Vantra/vprint-ipp/spool"));
  const RunResult removed = Setup("", {"remove", "--all"});
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_TRUE(Has(box_.SystemctlCalls(), "disable --now vprint-ipp.service\n")) << box_.SystemctlCalls();
  EXPECT_FALSE(FileExists(unit));
  EXPECT_FALSE(FileExists(box_.sys("/var/spool/Vantra/vprint-ipp")));
}

TEST_F(SetupIppServiceTest, WithoutSystemdItsBootScriptsStartAndStopIt) {
  // With no systemd directory, the installer writes rc2.d scripts and runs the start itself.
  const RunResult run = Setup(kInstallDefault);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string app = box_.defaultApp();
  const std::string start = box_.sys("/etc/rc2.d/SVantraPrintIpp");
  EXPECT_EQ(ModeOf(start), 0744);
  // The S and K scripts have identical contents.
  EXPECT_EQ(ReadFile(start), ReadFile(box_.sys("/etc/rc2.d/KVantraPrintIpp")));
  EXPECT_TRUE(Has(ReadFile(start), "# Required-Start:    $local_fs $remote_fs $network VantraPrintD\n"));
  // An earlier server is shut down, then the new one started.
  const std::string started =
      "shutdown\nserver -o log-file=" + box_.sys("/var/spool/Vantra/vprint-ipp/vprint-ipp.log") +
      " -o log-level=warn\n";
  // The boot script starts the server asynchronously, so the test polls. The first recorded run is
  // the shutdown, and the log goes to a file in the spool rather than to stdout.
  EXPECT_TRUE(WaitFor([&] { return Ran() == started; })) << Ran();
  EXPECT_TRUE(Has(run.out, "  IPP printers      started by " + start + "\n")) << run.out;
  EXPECT_EQ(box_.SystemctlCalls(), "");

  // Plain remove, without --all, still deletes both boot scripts.
  const RunResult removed = Setup("", {"remove"});
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_FALSE(FileExists(start));
  EXPECT_FALSE(FileExists(box_.sys("/etc/rc2.d/KVantraPrintIpp")));
}

// A default sandbox has no vprint-ipp in its package. Systemd is present, so a unit would have
// been written if the installer ignored the program's absence.
TEST(SetupIppServiceAbsentTest, InstallationsWithoutTheProgramGetNoService) {
  SetupSandbox box;
  box.MakeSite(box.root() + "/source");
  MakeDirs(box.sys("/run/systemd/system"));
  const RunResult run = box.RunSetup(kInstallDefault, {}, box.root() + "/source/setup");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_FALSE(FileExists(box.sys("/etc/systemd/system/vprint-ipp.service")));
  EXPECT_FALSE(Has(box.SystemctlCalls(), "vprint-ipp")) << box.SystemctlCalls();
  EXPECT_FALSE(Has(run.out, "IPP printers")) << run.out;
}

}  // namespace
}  // namespace vprint::test
