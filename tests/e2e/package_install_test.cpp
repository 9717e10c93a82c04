// From the packaging script to a printed page, in a sandbox VPRINT_SYSROOT:
// scripts/package.sh writes the installation site and the Debian package
// from the built programs, the site's setup installs the suite (its boot
// script starts the real daemon in the sandbox), vpadmin adds a printer
// through its command wrapper, and a file printed with the vprint wrapper
// reaches the printer emulator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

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

TEST(PackageInstallTest, PackagedSiteInstallsAndPrintsAPage) {
  if (geteuid() != 0 || !HaveTool("dpkg-deb") || !HaveTool("compress"))
    GTEST_SKIP() << "needs root, dpkg-deb and compress";
  DaemonSandbox box("0.05");
  const std::string out = box.root() + "/out", sys = box.root();
  RunOptions packaging;
  packaging.env["VPRINT_PACKAGE_BUILD"] = BuildDir();
  packaging.timeoutSeconds = 280;
  const RunResult pack = test::Run({SourcePath("scripts/package.sh"), out}, packaging);
  ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
  EXPECT_TRUE(Has(pack.out, "s] writing the Debian package\n")) << pack.out;

  // The Debian package: its files and maintainer scripts.
  RunResult found = test::Run({"sh", "-c", "ls " + out + "/*.deb"});
  ASSERT_EQ(found.status, 0);
  const std::string debPath = found.out.substr(0, found.out.find('\n'));
  const RunResult contents = test::Run({"dpkg-deb", "--contents", debPath});
  for (const char* path : {"./opt/Vantra/vpxx/VPrintD", "./opt/Vantra/vpxx/vpadmin", "./usr/bin/vpadmin",
                           "./usr/bin/vprint", "./lib/systemd/system/vprintd.service",
                           "./usr/share/man/man8/vpadmin.8.gz", "./usr/share/man/man1/vprvpxxtty.1.gz"})
    EXPECT_TRUE(Has(contents.out, std::string(path) + "\n")) << path;
  ASSERT_EQ(test::Run({"dpkg-deb", "-e", debPath, box.root() + "/control"}).status, 0);
  for (const char* script : {"postinst", "prerm", "postrm"})
    EXPECT_EQ(test::Run({"sh", "-n", box.root() + "/control/" + script}).status, 0) << script;
  const std::string postinst = ReadFile(box.root() + "/control/postinst");
  EXPECT_TRUE(Has(postinst, "systemctl enable vprintd.service"));
  // Without systemd the init script starts the daemon at boot; CUPS finds the backend.
  EXPECT_TRUE(Has(postinst, "update-rc.d vprintd defaults"));
  EXPECT_TRUE(Has(postinst, "ln -sfn /opt/Vantra/vpxx/vprint /usr/lib/cups/backend/vprint"));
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

}  // namespace
}  // namespace vprint::test
