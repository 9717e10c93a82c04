// The scripts the installer writes: their exact text, and that names put
// into them stay literal when the scripts run.
#include "setup/scripts.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/seams.hpp"
#include "setup/dirprompt.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

using test::FixturePath;
using test::ReadFile;
using test::RunOptions;
using test::TempDir;
using test::WriteFile;

// Replaces every occurrence. The search resumes after the inserted text, so a replacement that
// contains from is not matched again.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A front end that prints where it runs and each argument it was given.
constexpr char kEchoFrontEnd[] =
    "#!/bin/sh\npwd\nfor a in \"$@\"; do echo \"[$a]\"; done\n"
    "echo "
    "\"$VPrintPrinter|$VPrintRequest_id|$VPrintUser_name|$VPrintTitle|$VPrintCopies|$VPrintOption_list\"\n"
    "echo \"from $VPrintFileSourceDir\"\n";

TEST(ScriptsTest, InterfaceScriptIsTheFrontEndsInterfaceProgram) {
  const std::string appDir = "/opt/Vantra/vpxx";
  // The interface script must be the fixture with every @APPDIR@ replaced by the application
  // directory.
  EXPECT_EQ(InterfaceScriptText(appDir),
            Replace(ReadFile(FixturePath("frontend/interface.sh.in")), "@APPDIR@", appDir));
  EXPECT_EQ(InterfaceScriptPath(appDir), "/opt/Vantra/vpxx/VantraPrintvpxxTty");
}

TEST(ScriptsTest, BootScriptTextStartsAndStopsTheDaemon) {
  EXPECT_EQ(BootScriptText("/opt/Vantra/vpxx"),
            "case $1 in\n'start')\n\techo \"Starting Vantra Print Daemon.\"\n"
            "\t[ -f /opt/Vantra/vpxx/VPrintD ] && /opt/Vantra/vpxx/VPrintD &\n\t;;"
            "\n'stop')\n\techo \"Stoping Vantra Print Daemon.\"\n"
            "\t[ -f /opt/Vantra/vpxx/VPrintDStop ] && /opt/Vantra/vpxx/VPrintDStop\n\t;;\nesac\n");
}

TEST(ScriptsTest, WrapperKeepsTheCallersDirectoryAndArguments) {
  // The caller's directory is saved in VPrintFileSourceDir before the cd, and "$@" passes every
  // argument on unchanged.
  EXPECT_EQ(WrapperText("/opt/Vantra/vpxx", "vprvpxxtty"),
            "#!/bin/sh\n\nVPrintFileSourceDir=`pwd`\nexport VPrintFileSourceDir\ncd /opt/Vantra/vpxx\n"
            "/opt/Vantra/vpxx/vprvpxxtty \"$@\"\n");
}

// An application directory whose name holds shell syntax: the scripts must
// still change into it and run the program inside it, and nothing else.
class HostileAppDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name holds a space, a semicolon, backticks, $(), and single and double quotes. If any
    // part of it ran as shell code, touch would create INJECTED or INJECTED2 in whichever
    // directory was current, which is why Injected() checks both places.
    appDir_ = dir_ / "a b;touch `echo INJECTED`$(touch INJECTED2)'q\"";
    test::MakeDirs(appDir_);
    WriteFile(appDir_ + "/vprvpxxtty", kEchoFrontEnd, 0755);
  }
  bool Injected() const {
    return test::FileExists(dir_ / "INJECTED") || test::FileExists(dir_ / "INJECTED2") ||
           test::FileExists(appDir_ + "/INJECTED") || test::FileExists(appDir_ + "/INJECTED2");
  }
  TempDir dir_;
  std::string appDir_;
};

TEST_F(HostileAppDirTest, InterfaceScriptRunsTheFrontEndWithTheRequest) {
  test::MakeDirs(dir_ / "interface");
  WriteFile(dir_ / "interface/lab1", InterfaceScriptText(appDir_), 0755);
  RunOptions options;
  options.cwd = dir_.path();
  const test::RunResult run = test::Run(
      {dir_ / "interface/lab1", "lab1-7", "host!bob", "my title", "2", "opt", "/spool/f1"}, options);
  ASSERT_EQ(run.status, 0) << run.err;
  // The front end runs inside appDir_ and gets -d with the queue, -n, -i and the spool file. The
  // request fields arrive through the VPrint variables, and VPrintFileSourceDir is empty here.
  EXPECT_EQ(run.out,
            appDir_ + "\n[-dlab1]\n[-n]\n[-i]\n[/spool/f1]\nlab1|lab1-7|host!bob|my title|2|opt\nfrom \n");
  EXPECT_FALSE(Injected());
}

TEST_F(HostileAppDirTest, InterfaceScriptUsesTheQueuesSettingsFile) {
  test::MakeDirs(appDir_ + "/settings");
  WriteFile(appDir_ + "/settings/lab1", "");
  test::MakeDirs(dir_ / "interface");
  WriteFile(dir_ / "interface/lab1", InterfaceScriptText(appDir_), 0755);
  const test::RunResult run =
      test::Run({dir_ / "interface/lab1", "lab1-8", "bob", "t", "1", "", "/spool/f2"});
  ASSERT_EQ(run.status, 0) << run.err;
  // When settings/<queue> exists below the application directory, the script adds -s with that
  // relative path before -n.
  EXPECT_NE(run.out.find("[-dlab1]\n[-ssettings/lab1]\n[-n]\n[-i]\n[/spool/f2]\n"), std::string::npos)
      << run.out;
}

TEST_F(HostileAppDirTest, WrapperRunsThePackageFileWithTheCallersArguments) {
  WriteFile(dir_ / "vprint", WrapperText(appDir_, "vprvpxxtty"), 0755);
  test::MakeDirs(dir_ / "user");
  RunOptions options;
  options.cwd = dir_ / "user";
  const test::RunResult run = test::Run({dir_ / "vprint", "-Plab1", "my report.txt"}, options);
  ASSERT_EQ(run.status, 0) << run.err;
  // The argument with a space arrives as one word, the request variables are all empty, and the
  // source directory is the caller's directory.
  EXPECT_EQ(run.out, appDir_ + "\n[-Plab1]\n[my report.txt]\n|||||\nfrom " + dir_ / "user" + "\n");
  EXPECT_FALSE(Injected());
}

TEST_F(HostileAppDirTest, BootScriptStartsTheDaemonAndNamesItsInstallation) {
  WriteFile(appDir_ + "/VPrintDStop", "#!/bin/sh\necho stopped in \"$(pwd)\"\n", 0755);
  WriteFile(dir_ / "KVantraPrintD", BootScriptText(appDir_), 0744);
  // Runs the stop branch through /bin/sh; it must reach VPrintDStop inside the oddly named
  // directory.
  const test::RunResult run = test::Run({"/bin/sh", dir_ / "KVantraPrintD", "stop"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("stopped in"), std::string::npos) << run.out;
  EXPECT_FALSE(Injected());
}

// The start line names the daemon; a later installation takes its base
// directory from there, also when the name had to be quoted.
TEST(ScriptsTest, StartLineNamesTheBaseDirectory) {
  // The second base holds a space and a semicolon, so the start line has to quote it, and
  // InstallBaseFromLine must undo that quoting to give back the same base.
  for (const std::string& base : {std::string("/opt"), std::string("/srv/print spool;x")}) {
    const std::string text = BootScriptText(base + "/Vantra/vpxx");
    const size_t start = text.find("\t[ -f ");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(InstallBaseFromLine(text.substr(start, text.find('\n', start) - start)), base);
  }
}

// Scripts that cannot be written: the interface script ends the
// installation; missing wrapper and boot script directories are created,
// and one that cannot be created ends the installation as well.
TEST(ScriptsTest, UnwritableScriptsEndTheInstallation) {
  TempDir root, blocked;
  const std::string missingApp = root / "missing/Vantra/vpxx";
  // Each body runs in a child whose sysroot lacks etc/rc2.d and usr/bin. "went on" is printed only
  // if the body returns instead of ending the process.
  auto inSandbox = [&](const std::string& sysroot, const std::function<void()>& body) {
    return test::RunInChild([&] {
      setenv("VPRINT_SYSROOT", sysroot.c_str(), 1);  // no etc/rc2.d, no usr/bin
      setenv("VPRINT_TIME_SCALE", "0.001", 1);
      ReloadSeams();
      SetMyName("setup");
      InitSysCmdList();
      body();
      std::printf("went on");
    });
  };
  // The application directory does not exist, so the interface script cannot be opened. Stderr
  // must start with the program name set by SetMyName and the file's path.
  const test::RunResult interface = inSandbox(root.path(), [&] { WriteInterfaceScript(missingApp); });
  EXPECT_EQ(interface.status, 1);
  EXPECT_EQ(interface.out, "");
  EXPECT_EQ(interface.err.rfind("\nsetup: can't open file, " + missingApp + "/VantraPrintvpxxTty : ", 0), 0u)
      << interface.err;

  const auto writeBoth = [] {
    WriteWrapper("/opt/Vantra/vpxx", "vprint", "vprvpxxtty");
    WriteBootScripts("/opt/Vantra/vpxx");
  };
  // Both missing directories are created and reported on standard output, in usr/bin then
  // etc/rc2.d order, and all three scripts are written.
  const test::RunResult created = inSandbox(root.path(), writeBoth);
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.out, "created the missing directory " + root / "usr/bin" +
                             "\ncreated the missing directory " + root / "etc/rc2.d" + "\nwent on");
  for (const char* script : {"usr/bin/vprint", "etc/rc2.d/SVantraPrintD", "etc/rc2.d/KVantraPrintD"})
    EXPECT_TRUE(test::FileExists(root / script)) << script;

  // A regular file at etc stops etc/rc2.d from being created, which ends the run with status 1 and
  // nothing on standard output.
  WriteFile(blocked / "etc", "a file where the directory belongs");
  const test::RunResult failed = inSandbox(blocked.path(), [] { WriteBootScripts("/opt/Vantra/vpxx"); });
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err.rfind("ERROR: cannot create " + blocked / "etc/rc2.d", 0), 0u) << failed.err;
}

TEST(ScriptsTest, BootScriptsCarryAnInitHeaderAndTheServiceUnitStartsTheDaemon) {
  const std::string header = BootScriptHeader();
  // The header starts with the shell line and an init-info block whose Default-Start lists
  // runlevels 2 to 5.
  EXPECT_EQ(header.rfind("#!/bin/sh\n### BEGIN INIT INFO\n", 0), 0u);
  EXPECT_NE(header.find("# Default-Start:     2 3 4 5\n"), std::string::npos);
  EXPECT_NE(header.find("### END INIT INFO\n"), std::string::npos);
  // The existing installation is found by the first line naming /VPrintD.
  EXPECT_EQ(header.find("/VPrintD"), std::string::npos);

  EXPECT_EQ(
      ServiceUnitText("/opt/Vantra/vpxx"),
      "[Unit]\nDescription=Vantra print daemon VPrintD\nDocumentation=man:VPrintD(8)\n"
      "After=local-fs.target network.target\n\n[Service]\nType=forking\n"
      "ExecStart=\"/opt/Vantra/vpxx/VPrintD\"\nKillMode=control-group\nRestart=on-failure\nRestartSec=5\n\n"
      "[Install]\nWantedBy=multi-user.target\n");
  // Quotes, specifiers and variables in the directory's name stay literal.
  const std::string odd = ServiceUnitText("/srv/a b\"%h$X/Vantra/vpxx");
  // systemd rules: a double quote is escaped with a backslash, % becomes %% and $ becomes $$, so
  // the name reaches ExecStart unexpanded.
  EXPECT_NE(odd.find("ExecStart=\"/srv/a b\\\"%%h$$X/Vantra/vpxx/VPrintD\"\n"), std::string::npos) << odd;
  // A newline in the directory name would begin a new unit line, so such a name gives an empty
  // unit.
  EXPECT_EQ(ServiceUnitText("/srv/a\nExecStartPre=/bin/evil/Vantra/vpxx"), "");
}

}  // namespace
}  // namespace vprint
