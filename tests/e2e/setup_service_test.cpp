// The installed system as a service, the installer's own safety and the
// removal of the suite, with the built installer in a sandbox
// VPRINT_SYSROOT. A stand-in systemctl records what the installer asks of
// the service manager; the machine's own services are never touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/setup_sandbox.hpp"

namespace vprint::test {
namespace {

// Menu answers: 1 to install, an empty line to accept the offered directory, then y.
constexpr char kInstallDefault[] = "1\n\ny\n";

class SetupServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { box_.MakeSite(site()); }
  std::string site() const { return box_.root() + "/source"; }
  // Runs the site's copy of setup, so the installer takes the site as its source.
  RunResult FromSite(const std::string& input, const std::vector<std::string>& arguments = {}) const {
    return box_.RunSetup(input, arguments, site() + "/setup");
  }
  SetupSandbox box_;
};

TEST_F(SetupServiceTest, WhereSystemdRunsTheUnitIsWrittenEnabledAndStarted) {
  MakeDirs(box_.sys("/run/systemd/system"));
  // A minimal container: no boot script or wrapper directory yet.
  ASSERT_EQ(rmdir(box_.sys("/etc/rc2.d").c_str()), 0);
  // Both directories are empty ones made by the sandbox constructor. Removing them checks that the
  // installer recreates them and reports each one in its output.
  ASSERT_EQ(rmdir(box_.sys("/usr/bin").c_str()), 0);
  const RunResult run = FromSite(kInstallDefault);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string app = box_.defaultApp();
  // false because the service manager starts the daemon here, so ExpectInstalled does not wait for
  // VPrintD.ran.
  box_.ExpectInstalled(app, "", false);
  EXPECT_TRUE(Has(run.out, "created the missing directory " + box_.sys("/etc/rc2.d") + "\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "created the missing directory " + box_.sys("/usr/bin") + "\n")) << run.out;

  const std::string unit = box_.sys("/etc/systemd/system/vprintd.service");
  EXPECT_EQ(ModeOf(unit), 0644);
  const std::string text = ReadFile(unit);
  for (const std::string& line :
       {"ExecStart=\"" + app + "/VPrintD\"\n", std::string("Type=forking\n"),
        std::string("After=local-fs.target network.target\n"), std::string("Restart=on-failure\n"),
        std::string("KillMode=control-group\n"), std::string("WantedBy=multi-user.target\n")})
    EXPECT_TRUE(Has(text, line)) << line << text;
  // Exactly one reload, enable and restart, and no other systemctl call.
  EXPECT_EQ(box_.SystemctlCalls(), "daemon-reload\nenable vprintd.service\nrestart vprintd.service\n");
  EXPECT_FALSE(FileExists(app + "/VPrintD.ran"));  // the service manager starts it, not the installer
  EXPECT_TRUE(Has(run.out, "The print daemon runs as the service vprintd.service")) << run.out;
  EXPECT_TRUE(Has(run.out, "The print suite is installed.\n  programs          " + app + "\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "vpadmin add QUEUE")) << run.out;
}

TEST_F(SetupServiceTest, WithoutSystemdTheBootScriptStartsTheDaemon) {
  const RunResult run = FromSite(kInstallDefault);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  box_.ExpectInstalled(box_.defaultApp());
  EXPECT_EQ(box_.SystemctlCalls(), "");
  EXPECT_FALSE(FileExists(box_.sys("/etc/systemd/system/vprintd.service")));
  EXPECT_TRUE(
      Has(run.out, "The print daemon is started (boot script " + box_.sys("/etc/rc2.d/SVantraPrintD")))
      << run.out;
}

TEST_F(SetupServiceTest, TheWorkAreaIsFreshAndOnlyTheInstallersOwn) {
  const std::string work = box_.root() + "/work", area = work + "/VantraInstall";
  MakeDirs(area);
  WriteFile(area + "/left-over", "from an earlier run");
  // A leftover work area with loose permissions: the run must replace it rather than reuse it,
  // ending at mode 0700 with none of the earlier contents.
  chmod(area.c_str(), 0777);
  // e leaves the menu. manual keeps the work area after the run so its mode and contents can be
  // checked.
  ASSERT_EQ(FromSite("e\n", {"manual", work}).status, 0);
  EXPECT_EQ(ModeOf(area), 0700);
  EXPECT_FALSE(FileExists(area + "/left-over"));

  // A planted link is neither followed nor removed.
  const std::string elsewhere = box_.root() + "/elsewhere";
  MakeDirs(elsewhere);
  // Clears the directory and its contents so a symbolic link can take its name.
  ASSERT_EQ(system(("rm -rf '" + area + "'").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), area.c_str()), 0);
  // Without manual; the run must end with status 1 rather than write through the link into
  // elsewhere.
  const RunResult link = FromSite("e\n", {work});
  EXPECT_EQ(link.status, 1);
  EXPECT_TRUE(Has(link.err, "the work area " + area + " is a symbolic link")) << link.err;
  EXPECT_TRUE(ListDir(elsewhere).empty());
  struct stat info {};
  // lstat, not stat, so the check sees the link itself and confirms it survived the failed run.
  EXPECT_TRUE(lstat(area.c_str(), &info) == 0 && S_ISLNK(info.st_mode));

  if (geteuid() == 0) {  // another user's directory in its place
    ASSERT_EQ(unlink(area.c_str()), 0);
    MakeDirs(area);
    // Changing the owner to another id needs root, so this part runs only when the test is root.
    ASSERT_EQ(chown(area.c_str(), 65534, 65534), 0);
    const RunResult foreign = FromSite("e\n", {work});
    EXPECT_EQ(foreign.status, 1);
    EXPECT_TRUE(Has(foreign.err, "belongs to another user")) << foreign.err;
    EXPECT_TRUE(FileExists(area));
  }
}

TEST_F(SetupServiceTest, HelpAndUnknownOptionsPrintTheUsage) {
  const RunResult help = FromSite("", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(Has(help.out, "usage: setup [manual] [WORK_DIRECTORY]\n")) << help.out;
  for (const char* wrong : {"-x", "--frobnicate"}) {
    const RunResult run = FromSite("", {wrong});
    // Unknown options exit with 2 and print the usage on stderr. They are not taken as a work
    // directory, which would have produced "can't locate file".
    EXPECT_EQ(run.status, 2) << wrong;
    EXPECT_TRUE(Has(run.err, "usage: setup")) << run.err;
    EXPECT_FALSE(Has(run.out + run.err, "can't locate file")) << wrong;
  }
  // None of these argument runs creates the default work area.
  EXPECT_FALSE(FileExists(box_.sys("/tmp/VantraInstall")));
}

// Installed again over an installation whose daemon runs: the running
// program (a real executable here, which the system refuses to write into
// while it runs) is replaced by a new file, and the daemon is stopped and
// started again.
TEST_F(SetupServiceTest, InstallingOverARunningInstallationReplacesItsPrograms) {
  ASSERT_EQ(FromSite(kInstallDefault).status, 0);
  const std::string app = box_.defaultApp(), daemon = app + "/VPrintD";
  // A copy of /bin/sleep puts a real executable at VPrintD's path. The kernel refuses writes to an
  // executable that is running, so an install that overwrote it in place would fail.
  WriteFile(daemon, ReadFile("/bin/sleep"), 0755);
  Child running({daemon, "60"});
  ASSERT_TRUE(
      WaitFor([&] { return Has(ReadFile("/proc/" + std::to_string(running.pid()) + "/cmdline"), "60"); }));
  // Removes the first install's start marker, so ExpectInstalled's wait is satisfied only by the
  // second install.
  unlink((app + "/VPrintD.ran").c_str());
  const RunResult again = FromSite(kInstallDefault);
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  // The path now holds the fixture daemon, so the installer wrote a new file in place of the
  // running one.
  EXPECT_EQ(ReadFile(daemon), ReadFile(FixturePath("setup/pkg/VPrintD")));
  box_.ExpectInstalled(app);
  EXPECT_EQ(ReadFile(box_.root() + "/VPrintDStop.ran"), "stopped\nstopped\n");  // before each start
  // No temporary .new file is left beside the replaced programs.
  for (const std::string& name : ListDir(app)) EXPECT_FALSE(name.ends_with(".new")) << name;
  // Ends the running sleep copy so the test leaves no process behind.
  running.Kill();
}

TEST_F(SetupServiceTest, RemovalKeepsTheDataUnlessAllIsAsked) {
  MakeDirs(box_.sys("/run/systemd/system"));
  MakeDirs(box_.sys("/usr/lib/cups/backend"));  // CUPS is installed: its backend is linked
  ASSERT_EQ(FromSite(kInstallDefault).status, 0);
  const std::string backend = box_.sys("/usr/lib/cups/backend/vprint");
  struct stat link {};
  ASSERT_TRUE(lstat(backend.c_str(), &link) == 0 && S_ISLNK(link.st_mode));
  WriteFile(box_.sys("/var/spool/Vantra/.VPrintD.lock"), "");  // left by the stopped daemon
  const std::string app = box_.defaultApp(), list = box_.sys("/opt/Vantra/M6zzprinters");
  const std::string job = box_.sys("/var/spool/Vantra/vpxx/lab1/C1.job");
  // A printers list that refers to a PPD inside app; plain removal is expected to keep it.
  WriteFile(list, "lab1 10.0.0.1,lab1 " + app + "/ppd/m.ppd NIS\n");
  MakeDirs(box_.sys("/var/spool/Vantra/vpxx/lab1"));
  WriteFile(job, "queued");
  MakeDirs(app + "/settings");
  WriteFile(app + "/settings/lab1", "saved");

  // Plain remove, without --all.
  const RunResult keep = FromSite("", {"remove"});
  ASSERT_EQ(keep.status, 0) << keep.out << keep.err;
  EXPECT_TRUE(Has(box_.SystemctlCalls(), "disable --now vprintd.service\n")) << box_.SystemctlCalls();
  EXPECT_EQ(ReadFile(box_.root() + "/VPrintDStop.ran"), "stopped\n");
  for (const char* gone : {"/etc/rc2.d/SVantraPrintD", "/etc/rc2.d/KVantraPrintD", "/usr/bin/vprint",
                           "/etc/systemd/system/vprintd.service", "/usr/share/man/man1/vprint.1",
                           "/usr/share/man/man8/vpadmin.8", "/var/spool/Vantra/.VPrintD.lock"})
    EXPECT_FALSE(FileExists(box_.sys(gone))) << gone;
  // lstat failing shows that the backend link itself is gone, not just its target.
  EXPECT_NE(lstat(backend.c_str(), &link), 0);
  // Only the ppd and settings directories remain in app; everything else of the package is
  // removed.
  EXPECT_EQ(ListDir(app), (std::vector<std::string>{"ppd", "settings"}));
  EXPECT_TRUE(FileExists(list));
  EXPECT_TRUE(FileExists(job));
  for (const std::string& kept : {app + "/ppd", app + "/settings", list})
    EXPECT_TRUE(Has(keep.out, "  kept    " + kept + "\n")) << kept << keep.out;

  // Installed again, and removed through the menu with everything.
  ASSERT_EQ(FromSite(kInstallDefault).status, 0);
  // Menu answers 4 then n. The checks below show that /opt/Vantra, the spool root and the wrapper
  // are all deleted.
  const RunResult all = FromSite("4\nn\n");
  ASSERT_EQ(all.status, 0) << all.out << all.err;
  EXPECT_TRUE(Has(all.out, "Remove Driver and Utilities")) << all.out;
  EXPECT_FALSE(FileExists(box_.sys("/opt/Vantra")));
  EXPECT_FALSE(FileExists(box_.sys("/var/spool/Vantra")));
  EXPECT_FALSE(FileExists(box_.sys("/usr/bin/vprint")));

  // After the full removal, a further remove finds nothing and fails with status 1.
  const RunResult nothing = FromSite("", {"remove"});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_TRUE(Has(nothing.err, "no installation found")) << nothing.err;
}

}  // namespace
}  // namespace vprint::test
