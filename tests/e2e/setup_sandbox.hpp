// A sandbox for runs of the built installer: a VPRINT_SYSROOT with the
// system directories setup writes into, a package archive built from
// tests/fixtures/setup/pkg and cut into two pieces, installation media made
// from it (a site directory or two diskettes), and the stand-in diskette
// drive of tests/fixtures/setup/bin.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/testsupport.hpp"

namespace vprint::test {

inline int ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// What the boot scripts start with: the interpreter line and the init header.
inline constexpr char kBootHeader[] =
    "#!/bin/sh\n### BEGIN INIT INFO\n# Provides:          VantraPrintD\n"
    "# Required-Start:    $local_fs $remote_fs $network\n# Required-Stop:     $local_fs $remote_fs\n"
    "# Default-Start:     2 3 4 5\n# Default-Stop:      0 1 6\n# Short-Description: Vantra print daemon\n"
    "### END INIT INFO\n";

// The list of a two-diskette set: it names itself, the source marker, the
// installer and its help on the first diskette, one piece on each.
inline constexpr char kDisksList[] =
    "disks installfrom setup setup.hlp pkg_tar.z1\npkg_tar.z2\nend_of_list\n";

class SetupSandbox {
 public:
  // extraPrograms: stand-in programs (name and script) added to the
  // fixture package, each listed with mode 755.
  explicit SetupSandbox(const std::vector<std::pair<std::string, std::string>>& extraPrograms = {}) {
    for (const char* dir : {"sys/tmp", "sys/etc/rc2.d", "sys/usr/bin", "sys/floppy/floppy0", "drive"})
      MakeDirs(root_ / dir);
    BuildPieces(extraPrograms);
  }

  const std::string& root() const { return root_.path(); }
  std::string sys(const std::string& path = "") const { return root_ / ("sys" + path); }
  std::string floppy() const { return sys("/floppy/floppy0"); }
  std::string drive(const std::string& name = "") const { return root_ / ("drive/" + name); }
  // Where an installation into the default base lands.
  std::string defaultApp() const { return sys("/opt/Vantra/vpxx"); }

  RunOptions Options() const {
    RunOptions options;
    options.env["VPRINT_SYSROOT"] = sys();
    options.env["VPRINT_TIME_SCALE"] = "0.001";
    // The stand-in systemctl comes first, so no run ever reaches the machine's services.
    options.env["PATH"] =
        FixturePath("setup/systemd") + ":" + FixturePath("setup/bin") + ":" + std::getenv("PATH");
    options.env["FAKE_SYSTEMCTL_LOG"] = root_ / "systemctl.log";
    options.env["FAKE_DRIVE_DIR"] = drive();
    options.env["FAKE_FLOPPY_DIR"] = floppy();
    options.cwd = root();
    options.timeoutSeconds = 120;
    return options;
  }

  // Runs setup (the built one unless another copy is named) answering
  // the menus with input.
  RunResult RunSetup(const std::string& input, std::vector<std::string> arguments = {},
                     const std::string& program = BinPath("setup")) const {
    arguments.insert(arguments.begin(), program);
    RunOptions options = Options();
    options.input = input;
    return Run(arguments, options);
  }

  // A directory as an installation site holds it: list, marker, installer,
  // help and pieces.
  void MakeSite(const std::string& dir) const {
    MakeDirs(dir);
    WriteFile(dir + "/disks", kDisksList);
    WriteFile(dir + "/installfrom", "installation site");
    CopyProgram(dir + "/setup");
    WriteFile(dir + "/setup.hlp", ReadFile(FixturePath("setup/setup.hlp")));
    WriteFile(dir + "/pkg_tar.z1", pieces_[0]);
    WriteFile(dir + "/pkg_tar.z2", pieces_[1]);
  }

  // The two diskettes of a set, as directories of their files.
  void MakeDiskettes() const {
    const std::string one = root_ / "disk1", two = root_ / "disk2";
    MakeDirs(one);
    MakeDirs(two);
    WriteFile(one + "/disks", kDisksList);
    WriteFile(one + "/installfrom", "diskette");
    CopyProgram(one + "/setup");
    WriteFile(one + "/setup.hlp", ReadFile(FixturePath("setup/setup.hlp")));
    WriteFile(one + "/pkg_tar.z1", pieces_[0]);
    WriteFile(two + "/pkg_tar.z2", pieces_[1]);
  }
  // Puts a diskette's files into the drive.
  void Insert(const std::string& disketteDir) const {
    Run({"/bin/cp", "-pr", disketteDir + "/.", floppy() + "/"});
    WriteFile(drive("present"), "");
  }
  // What the user will insert when asked, in order ("-" for nothing).
  void QueueDiskettes(const std::vector<std::string>& diskettes) const {
    std::string queue;
    for (const std::string& d : diskettes) queue += d + "\n";
    WriteFile(drive("queue"), queue);
  }

  const std::vector<std::string>& pieces() const { return pieces_; }

  // Checks the installation in app: the package's files with their modes,
  // the wrappers and manual pages, the interface and boot scripts, the
  // spool root, the administration tool's run and (unless a service manager
  // starts it) the daemon's start. The scripts name app as the shell word
  // appWord (app itself unless it needs quotes).
  void ExpectInstalled(const std::string& app, std::string appWord = "",
                       bool startedByBootScript = true) const {
    if (appWord.empty()) appWord = app;
    EXPECT_EQ(ModeOf(app), 0775);
    EXPECT_EQ(ModeOf(app + "/.PrintError"), 0644);
    EXPECT_EQ(ModeOf(app + "/vprvpxxtty"), 0755);
    EXPECT_EQ(ModeOf(app + "/VPrintDStop"), 0700);
    EXPECT_EQ(ModeOf(app + "/README"), 0640);
    EXPECT_EQ(ModeOf(app + "/ppd"), 0775);
    EXPECT_EQ(ReadFile(app + "/ppd/m.ppd"), ReadFile(FixturePath("setup/pkg/ppd/m.ppd")));
    EXPECT_EQ(ReadFile(app + "/vpadmin.ran"), app + " update\n");
    EXPECT_EQ(ModeOf(sys("/var/spool/Vantra")), 0775);
    EXPECT_EQ(ModeOf(sys("/var/spool/Vantra/vpxx")), 0775);

    EXPECT_EQ(ModeOf(app + "/VantraPrintvpxxTty"), 0755);
    EXPECT_EQ(ReadFile(app + "/VantraPrintvpxxTty"),
              ReplaceAll(ReadFile(FixturePath("frontend/interface.sh.in")), "@APPDIR@", appWord));
    EXPECT_EQ(ModeOf(sys("/usr/bin/vprint")), 0755);
    EXPECT_EQ(ReadFile(sys("/usr/bin/vprint")),
              "#!/bin/sh\n\nVPrintFileSourceDir=`pwd`\nexport VPrintFileSourceDir\ncd " + appWord + "\n" +
                  appWord + "/vprvpxxtty \"$@\"\n");
    const std::string boot = std::string(kBootHeader) +
                             "case $1 in\n'start')\n\techo \"Starting Vantra Print Daemon.\"\n\t[ -f " +
                             appWord + "/VPrintD ] && " + appWord +
                             "/VPrintD &\n\t;;\n'stop')\n\techo \"Stoping Vantra Print Daemon.\"\n\t[ -f " +
                             appWord + "/VPrintDStop ] && " + appWord + "/VPrintDStop\n\t;;\nesac\n";
    for (const char* script : {"/etc/rc2.d/SVantraPrintD", "/etc/rc2.d/KVantraPrintD"}) {
      EXPECT_EQ(ReadFile(sys(script)), boot) << script;
      EXPECT_EQ(ModeOf(sys(script)), 0744) << script;
    }
    // The manual pages of the package, and the record of what went outside app.
    EXPECT_EQ(ReadFile(sys("/usr/share/man/man1/vprint.1")), ".TH VPRINT 1\n");
    EXPECT_EQ(ReadFile(sys("/usr/share/man/man8/vpadmin.8")), ".TH VPADMIN 8\n");
    const std::string record = ReadFile(app + "/.installed");
    for (const char* path :
         {"/usr/bin/vprint", "/usr/share/man/man1/vprint.1", "/usr/share/man/man8/vpadmin.8"})
      EXPECT_TRUE(Has(record, sys(path) + "\n")) << record;
    // The install ends by starting the daemon.
    if (startedByBootScript) {
      EXPECT_TRUE(WaitFor([&] { return FileExists(app + "/VPrintD.ran"); })) << "the daemon was not started";
    }
  }
  std::string SystemctlCalls() const { return ReadFile(root_ / "systemctl.log"); }

 private:
  void CopyProgram(const std::string& to) const { WriteFile(to, ReadFile(BinPath("setup")), 0755); }

  // tar + compress of the fixture package, cut into two pieces.
  void BuildPieces(const std::vector<std::pair<std::string, std::string>>& extraPrograms) {
    const std::string build = root_ / "build";
    MakeDirs(build);
    RunOptions options;
    options.cwd = build;
    ASSERT_EQ(Run({"/bin/cp", "-pr", FixturePath("setup/pkg"), build + "/pkg"}, options).status, 0);
    for (const auto& [name, script] : extraPrograms) {
      WriteFile(build + "/pkg/" + name, script, 0755);
      WriteFile(build + "/pkg/pkg.list", ReadFile(build + "/pkg/pkg.list") + name + " mode 755\n");
    }
    ASSERT_EQ(Run({"tar", "cf", "X86PagerraVpxx.tar", "pkg"}, options).status, 0);
    const RunResult compressed = Run({"compress", "-f", "X86PagerraVpxx.tar"}, options);
    ASSERT_EQ(compressed.status, 0) << "compress (package ncompress) is needed: " << compressed.err;
    const std::string archive = ReadFile(build + "/X86PagerraVpxx.tar.Z");
    ASSERT_GT(archive.size(), 2u);
    pieces_ = {archive.substr(0, archive.size() / 2), archive.substr(archive.size() / 2)};
  }

  TempDir root_;
  std::vector<std::string> pieces_;
};

}  // namespace vprint::test
