// From the packaging script to a printed page: scripts/package.sh writes the
// installation site and the Debian package from the built programs. The
// site's setup installs the suite in a sandbox VPRINT_SYSROOT (its boot
// script starts the real daemon there); the package installs with dpkg into
// a throwaway Debian root (a cached minimal root, unpacked for the run, in
// this test's private process namespace). In both, vpadmin adds a printer
// through its command wrapper, and a file printed with the vprint wrapper
// reaches the printer emulator.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/daemon_sandbox.hpp"

namespace vprint::test {
namespace {

bool HaveTool(const std::string& tool) {
  return test::Run({"sh", "-c", "command -v " + tool}).status == 0;
}

std::string BuildDir() {
  const std::string bin = BinPath("setup");
  const std::string dir = bin.substr(0, bin.rfind('/'));
  return dir.substr(0, dir.rfind('/'));
}

// The site and the package, written once for the test program; "" with the
// packaging script's output in why when it fails.
std::string PackageOutput(std::string& why) {
  static std::unique_ptr<TempDir> dir;
  static RunResult pack;
  if (!dir) {
    dir = std::make_unique<TempDir>();
    RunOptions packaging;
    packaging.env["VPRINT_PACKAGE_BUILD"] = BuildDir();
    packaging.timeoutSeconds = 280;
    pack = test::Run({SourcePath("scripts/package.sh"), dir->path() + "/out"}, packaging);
  }
  why = pack.out + pack.err;
  if (pack.status != 0 || !Has(pack.out, "s] writing the Debian package\n")) return "";
  return dir->path() + "/out";
}

std::string DebPath(const std::string& out) {
  const RunResult found = test::Run({"sh", "-c", "ls " + out + "/*.deb"});
  return found.status == 0 ? found.out.substr(0, found.out.find('\n')) : "";
}

TEST(PackageInstallTest, PackagedSiteInstallsAndPrintsAPage) {
  if (geteuid() != 0 || !HaveTool("dpkg-deb") || !HaveTool("compress"))
    GTEST_SKIP() << "needs root, dpkg-deb and compress";
  DaemonSandbox box("0.05");
  const std::string sys = box.root();
  std::string why;
  const std::string out = PackageOutput(why);
  ASSERT_FALSE(out.empty()) << why;

  // The Debian package: its files and maintainer scripts.
  const std::string debPath = DebPath(out);
  ASSERT_FALSE(debPath.empty());
  const RunResult contents = test::Run({"dpkg-deb", "--contents", debPath});
  for (const char* path : {"./opt/Vantra/vpxx/VPrintD", "./opt/Vantra/vpxx/vpadmin", "./usr/bin/vpadmin",
                           "./usr/bin/vprint", "./usr/sbin/VPrintD", "./usr/sbin/VPrintDStop",
                           "./lib/systemd/system/vprintd.service", "./usr/share/man/man8/vpadmin.8.gz",
                           "./usr/share/man/man8/vprint-backend.8.gz", "./usr/share/man/man1/vprvpxxtty.1.gz",
                           "./usr/share/doc/vprint-suite/copyright", "./usr/share/doc/vprint-suite/changelog.gz"})
    EXPECT_TRUE(Has(contents.out, std::string(path) + "\n")) << path;
  // No page for a program the package does not ship.
  EXPECT_FALSE(Has(contents.out, "setup.8")) << contents.out;
  EXPECT_TRUE(Has(contents.out, "./usr/share/man/man1/vprint.1.gz -> vprvpxxtty.1.gz\n")) << contents.out;
  EXPECT_TRUE(Has(contents.out, "-rwxr-xr-x root/root")) << contents.out;
  EXPECT_TRUE(Has(contents.out, "root/root") && Has(contents.out, "./usr/lib/cups/backend/vprint\n"))
      << "the backend is a file of the package: " << contents.out;
  EXPECT_EQ(test::Run({"dpkg-deb", "-f", debPath, "Recommends"}).out, "ghostscript\n");
  ASSERT_EQ(test::Run({"dpkg-deb", "-e", debPath, box.root() + "/control"}).status, 0);
  for (const char* script : {"postinst", "prerm", "postrm"})
    EXPECT_EQ(test::Run({"sh", "-n", box.root() + "/control/" + script}).status, 0) << script;
  // Services start and stop only through the tools that obey policy-rc.d.
  for (const char* script : {"postinst", "prerm", "postrm"}) {
    const std::string text = ReadFile(box.root() + "/control/" + script);
    EXPECT_FALSE(Has(text, "systemctl enable") || Has(text, "systemctl restart") || Has(text, "systemctl disable") ||
                 Has(text, "VPrintDStop") || Has(text, "/VPrintD "))
        << script << ":\n" << text;
  }
  const std::string postinst = ReadFile(box.root() + "/control/postinst");
  EXPECT_TRUE(Has(postinst, "deb-systemd-invoke restart vprintd.service"));
  EXPECT_TRUE(Has(postinst, "invoke-rc.d vprintd restart"));
  EXPECT_TRUE(Has(postinst, "update-rc.d vprintd defaults"));
  EXPECT_TRUE(Has(contents.out, "./etc/init.d/vprintd\n"));
  ASSERT_EQ(test::Run({"dpkg-deb", "-x", debPath, box.root() + "/unpacked"}).status, 0);
  const std::string init = box.root() + "/unpacked/etc/init.d/vprintd";
  EXPECT_EQ(test::Run({"sh", "-n", init}).status, 0);
  EXPECT_TRUE(Has(ReadFile(init), "# Default-Start:     2 3 4 5\n"));

  // The site installs into the sandbox and starts the daemon there.
  for (const char* dir : {"/tmp", "/etc/rc2.d", "/usr/bin"}) MakeDirs(sys + dir);
  RunOptions install;
  install.env = box.env();
  install.env["PATH"] = FixturePath("setup/systemd") + ":" + std::getenv("PATH");
  install.env["FAKE_SYSTEMCTL_LOG"] = box.root() + "/systemctl.log";
  install.cwd = out + "/X86PagerraVpxxInstall";
  install.input = "1\n\ny\n";
  install.timeoutSeconds = 120;
  const RunResult setup = test::Run({out + "/X86PagerraVpxxInstall/setup"}, install);
  ASSERT_EQ(setup.status, 0) << setup.out << setup.err;
  EXPECT_TRUE(Has(setup.out, "The print daemon is started")) << setup.out;
  EXPECT_TRUE(Has(ReadFile(sys + "/usr/sbin/VPrintD"), "/Vantra/vpxx/VPrintD \"$@\"")) << "the administrators' command";
  EXPECT_TRUE(FileExists(sys + "/usr/share/man/man1/vprint.1"));
  ASSERT_TRUE(WaitFor([&] { return !box.Daemons().empty(); }));

  // The administrator adds the printer, a user prints.
  Emulator& printer = box.AddEmulator(7);
  const std::string ppd = box.root() + "/model.ppd", page = box.root() + "/page.ps";
  WriteFile(ppd, ReadFile(FixturePath("ppd/basic.ppd")));
  WriteFile(page,
            "%!PS-Adobe-3.0\n%%Pages: 1\n/Times-Roman 20 selectfont 72 700 moveto (hello) show showpage\n");
  RunOptions admin;
  admin.env = box.env();
  admin.cwd = box.root();
  const RunResult add = test::Run({sys + "/usr/bin/vpadmin", "add", "lab1", "--address", printer.address(),
                                   "--ppd", "model.ppd", "--no-menus", "--default"},
                                  admin);
  ASSERT_EQ(add.status, 0) << add.out << add.err;
  EXPECT_EQ(test::Run({sys + "/usr/bin/vpadmin", "check"}, admin).status, 0);
  const RunResult print = test::Run({sys + "/usr/bin/vprint", "-Plab1", "page.ps"}, admin);
  ASSERT_EQ(print.status, 0) << print.out << print.err;
  ASSERT_TRUE(printer.JobClosed(1)) << printer.Events();
  EXPECT_TRUE(Has(printer.Job(1), "(hello) show")) << printer.Job(1);
}

// A minimal Debian root, unpacked from the cached tarball for one test; the
// commands it runs carry an environment entry naming it, by which the
// daemons started inside are found and stopped (the test runs in a private
// process namespace, so nothing of the machine is ever among them).
class DebianRoot {
 public:
  explicit DebianRoot(const std::string& dir) : dir_(dir), marker_("VPRINT_TEST_ROOT=" + dir) {}
  ~DebianRoot() {
    KillProcesses("VPrintD", marker_);
    test::Run({"rm", "-rf", dir_});
  }
  DebianRoot(const DebianRoot&) = delete;
  DebianRoot& operator=(const DebianRoot&) = delete;

  // "" when unpacked, else why not.
  std::string Unpack() {
    // scripts/deps.sh makes the cache; made here, it must not take the
    // test's whole time.
    RunOptions making = Long(200);
    making.env["VPRINT_DEBOOTSTRAP_SECONDS"] = "150";
    const RunResult made = test::Run({SourcePath("tests/support/debian_root.sh")}, making);
    if (made.status != 0) return made.err.substr(0, made.err.find('\n'));
    MakeDirs(dir_);
    const std::string tarball = made.out.substr(0, made.out.find('\n'));
    const RunResult unpacked = test::Run({"tar", "-C", dir_, "-xf", tarball}, Long(120));
    return unpacked.status == 0 ? "" : "cannot unpack " + tarball + ": " + unpacked.err;
  }

  // Runs argv inside the root with env added.
  RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {}) const {
    RunOptions options = Long(120);
    options.env = env;
    options.env["VPRINT_TEST_ROOT"] = dir_;
    options.env["PATH"] = "/usr/sbin:/usr/bin:/sbin:/bin";
    std::vector<std::string> command{"chroot", dir_};
    command.insert(command.end(), argv.begin(), argv.end());
    return test::Run(command, options);
  }
  std::string path(const std::string& inside) const { return dir_ + inside; }
  std::vector<pid_t> Daemons() const { return FindProcesses("VPrintD", marker_); }

 private:
  static RunOptions Long(int seconds) {
    RunOptions options;
    options.timeoutSeconds = seconds;
    return options;
  }
  std::string dir_, marker_;
};

TEST(PackageInstallTest, DebianPackageInstallsIntoAFreshRootAndPrintsAPage) {
  if (geteuid() != 0 || !HaveTool("dpkg-deb") || !HaveTool("compress") || !HaveTool("chroot"))
    GTEST_SKIP() << "needs root, dpkg-deb, compress and chroot";
  DaemonSandbox box("0.05");  // the printer emulators and their ports
  DebianRoot debian(box.root() + "/debian");
  const std::string whyNot = debian.Unpack();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  std::string why;
  const std::string out = PackageOutput(why);
  ASSERT_FALSE(out.empty()) << why;
  test::Run({"cp", DebPath(out), debian.path("/tmp/vprint-suite.deb")});
  // A root being built: its policy forbids starting services.
  WriteFile(debian.path("/usr/sbin/policy-rc.d"), "#!/bin/sh\nexit 101\n", 0755);

  // The minimal root lacks the IPP printers' library, which nothing here uses.
  const RunResult installed = debian.Run({"dpkg", "--force-depends", "-i", "/tmp/vprint-suite.deb"});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  EXPECT_TRUE(Has(installed.out + installed.err, "policy-rc.d denied execution of restart"))
      << installed.out << installed.err;
  EXPECT_TRUE(debian.Daemons().empty()) << "the policy keeps the daemon from starting";
  struct stat backend {};
  ASSERT_EQ(lstat(debian.path("/usr/lib/cups/backend/vprint").c_str(), &backend), 0);
  EXPECT_TRUE(S_ISREG(backend.st_mode));
  EXPECT_EQ(backend.st_mode & 07777, 0755u);
  EXPECT_EQ(backend.st_uid, 0u);
  EXPECT_EQ(debian.Run({"test", "-e", "/var/spool/Vantra/vpxx"}).status, 0);

  // The administrator starts the daemon and adds the printers; a user prints.
  std::map<std::string, std::string> env;
  for (const char* name : {"VPRINT_TIME_SCALE", "VPRINT_STATUS_PORT", "VPRINT_DATA_PORT"}) env[name] = box.env()[name];
  Emulator& printer = box.AddEmulator(8);
  WriteFile(debian.path("/tmp/model.ppd"), ReadFile(FixturePath("ppd/basic.ppd")));
  WriteFile(debian.path("/tmp/page.ps"),
            "%!PS-Adobe-3.0\n%%Pages: 1\n/Times-Roman 20 selectfont 72 700 moveto (hello) show showpage\n");
  ASSERT_EQ(debian.Run({"/usr/sbin/VPrintD"}, env).status, 0);
  EXPECT_TRUE(WaitFor([&] { return !debian.Daemons().empty(); }));
  for (const auto& [queue, address] : {std::pair<std::string, std::string>{"lab1", printer.address()},
                                       {"quiet", "127.0.3.250"}}) {
    const RunResult add = debian.Run({"/usr/bin/vpadmin", "add", queue, "--address", address, "--ppd",
                                      "/tmp/model.ppd", "--no-menus"},
                                     env);
    ASSERT_EQ(add.status, 0) << add.out << add.err;
  }
  const RunResult print = debian.Run({"/usr/bin/vprint", "-Plab1", "/tmp/page.ps"}, env);
  ASSERT_EQ(print.status, 0) << print.out << print.err;
  ASSERT_TRUE(printer.JobClosed(1)) << printer.Events();
  EXPECT_TRUE(Has(printer.Job(1), "(hello) show")) << printer.Job(1);

  // Removing keeps a waiting job; purging removes it with the daemon's log,
  // lock and the rest of the suite's state.
  ASSERT_EQ(debian.Run({"/usr/bin/vprint", "-Pquiet", "/tmp/page.ps"}, env).status, 0);
  const std::string quiet = debian.path("/var/spool/Vantra/vpxx/quiet");
  ASSERT_EQ(test::Run({"sh", "-c", "ls " + quiet + "/C*"}).status, 0);
  KillProcesses("VPrintD", "VPRINT_TEST_ROOT=" + debian.path(""));  // the policy forbids stopping it, too
  const RunResult removed = debian.Run({"dpkg", "-r", "vprint-suite"});
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_EQ(test::Run({"sh", "-c", "ls " + quiet + "/C*"}).status, 0) << "dpkg -r keeps the jobs";
  EXPECT_TRUE(FileExists(debian.path("/opt/Vantra/M6zzprinters")));
  EXPECT_FALSE(FileExists(debian.path("/usr/lib/cups/backend/vprint")));
  const RunResult purged = debian.Run({"dpkg", "--purge", "vprint-suite"});
  ASSERT_EQ(purged.status, 0) << purged.out << purged.err;
  EXPECT_FALSE(FileExists(debian.path("/var/spool/Vantra"))) << test::Run({"find", debian.path("/var/spool/Vantra")}).out;
  EXPECT_FALSE(FileExists(debian.path("/opt/Vantra"))) << test::Run({"find", debian.path("/opt/Vantra")}).out;
}

}  // namespace
}  // namespace vprint::test
