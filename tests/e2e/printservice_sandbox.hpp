// Sandboxes for tests against the real print services: a suite installation
// whose directories the services' unprivileged users can reach, the printer
// emulator, and a private CUPS daemon of the test's own. The daemon has its
// own configuration, spool, state and log directories under the sandbox and
// listens only on a loopback port the test chooses; clients are pointed at
// it with -h, so the machine's own print service is never asked anything.
// Everything started here is stopped by process id, also when a test fails.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/frontend_sandbox.hpp"

namespace vprint::test {

// The suite installed in a sandbox (front end, daemon, backend), reachable
// by the print services' users, with a printer emulator on its own address.
class SuiteSandbox {
 public:
  // emulatorArgs: more options of the printer emulator (how it misbehaves).
  SuiteSandbox(const std::string& address, const std::string& statusPort, const std::string& dataPort,
               const std::vector<std::string>& emulatorArgs = {})
      : address_(address), statusPort_(statusPort), dataPort_(dataPort) {
    MakeDirs(box_.sysroot() + "/var/spool/Vantra/vpxx");
    std::vector<std::string> argv{BinPath("printer_emulator"), "--dir",      printer(),    "--address",
                                  address,                     "--status-port", statusPort, "--data-port",
                                  dataPort,                    "--lifetime", "200"};
    argv.insert(argv.end(), emulatorArgs.begin(), emulatorArgs.end());
    emulator_ = std::make_unique<Child>(argv);
    emulatorReady_ = WaitFor([&] { return FileExists(printer() + "/ready"); });
  }
  ~SuiteSandbox() {
    const std::vector<pid_t> daemons = FindProcesses("VPrintD", "VPRINT_SYSROOT=" + box_.sysroot());
    for (pid_t pid : daemons) kill(pid, SIGKILL);
    WaitFor([&] {
      return std::none_of(daemons.begin(), daemons.end(),
                          [](pid_t pid) { return FileExists("/proc/" + std::to_string(pid)); });
    });
  }
  SuiteSandbox(const SuiteSandbox&) = delete;
  SuiteSandbox& operator=(const SuiteSandbox&) = delete;

  FrontEndSandbox& box() { return box_; }
  bool emulatorReady() const { return emulatorReady_; }
  const std::string& address() const { return address_; }
  std::string printer() const { return box_.root() + "/printer"; }

  // Writes the printer list; every spool directory is writable by everybody
  // and sticky (only a file's owner removes it), as vpadmin makes them.
  void WritePrinterList(const std::vector<std::string>& entries) {
    box_.WritePrinterList(entries);
    Run({"sh", "-c", "chmod 1777 \"$0\"/*", box_.sysroot() + "/var/spool/Vantra/vpxx"});
  }

  // The environment the suite's programs need in the sandbox.
  std::vector<std::pair<std::string, std::string>> Environment() const {
    return {{"VPRINT_SYSROOT", box_.sysroot()},
            {"VPRINT_TIME_SCALE", "0.005"},
            {"VPRINT_STATUS_PORT", statusPort_},
            {"VPRINT_DATA_PORT", dataPort_}};
  }

  // The jobs the printer has received completely, by connection number.
  std::vector<std::string> ReceivedJobs() const {
    std::vector<std::string> jobs;
    const std::string events = ReadFile(printer() + "/events.log");
    for (int n = 1; events.find("close " + std::to_string(n) + " ") != std::string::npos; ++n) {
      jobs.push_back(ReadFile(printer() + "/job-" + std::to_string(n)));
    }
    return jobs;
  }

 private:
  FrontEndSandbox box_{{"vprvpxxtty", "VPrintD", "vprint", "vprm"}};
  std::string address_, statusPort_, dataPort_;
  std::unique_ptr<Child> emulator_;
  bool emulatorReady_ = false;
};

// A free TCP port on the loopback address, or 0.
inline int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// A CUPS daemon of the test's own. Its ServerBin holds the backend vprint
// (a link to the sandbox's installed program, as the installer makes it)
// beside links to CUPS's own program folders.
class PrivateCupsd {
 public:
  PrivateCupsd(const std::string& dir, const std::string& appDir,
               const std::vector<std::pair<std::string, std::string>>& environment)
      : dir_(dir), port_(FreeLoopbackPort()) {
    for (const char* sub : {"etc/ppd", "spool/tmp", "log", "state", "cache", "bin/backend"})
      MakeDirs(dir_ + "/" + sub);
    for (const char* sub : {"daemon", "filter", "notifier", "cgi-bin", "monitor", "driver"}) {
      const std::string system = std::string("/usr/lib/cups/") + sub;
      if (FileExists(system)) Run({"ln", "-s", system, dir_ + "/bin/" + sub});
    }
    Run({"ln", "-s", appDir + "/vprint", dir_ + "/bin/backend/vprint"});
    std::string files = "ServerRoot " + dir_ + "/etc\nRequestRoot " + dir_ + "/spool\nTempDir " + dir_ +
                        "/spool/tmp\nStateDir " + dir_ + "/state\nCacheDir " + dir_ + "/cache\nServerBin " +
                        dir_ + "/bin\nDataDir /usr/share/cups\nAccessLog " + dir_ +
                        "/log/access_log\nErrorLog " + dir_ + "/log/error_log\nPageLog " + dir_ +
                        "/log/page_log\nPrintcap " + dir_ + "/state/printcap\nFileDevice No\n";
    // Run as root, the daemon runs the backend (mode 0755) as its unprivileged
    // user, as an installed one does.
    if (getuid() == 0) files += "User lp\nGroup lp\nSystemGroup root\n";
    for (const auto& [name, value] : environment) files += "SetEnv " + name + " " + value + "\n";
    WriteFile(dir_ + "/etc/cups-files.conf", files);
    WriteFile(dir_ + "/etc/cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port_) +
                                            "\nLogLevel debug\nBrowsing No\nWebInterface No\n"
                                            "DefaultAuthType None\n"
                                            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                            "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                                            "    Allow all\n  </Limit>\n</Policy>\n");
  }
  ~PrivateCupsd() { daemon_.reset(); }
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // Starts the daemon in the foreground of a child; "" when it answers, else
  // why it cannot run here.
  std::string Start() {
    if (Run({"sh", "-c", "command -v cupsd && command -v lpadmin && command -v lp"}).status != 0)
      return "cupsd, lpadmin or lp is not installed (scripts/deps.sh installs cups-daemon and cups-client)";
    if (port_ == 0) return "no free loopback port";
    daemon_ = std::make_unique<Child>(std::vector<std::string>{"cupsd", "-f", "-c", dir_ + "/etc/cupsd.conf",
                                                               "-s", dir_ + "/etc/cups-files.conf"},
                                      RunOptions{}, dir_ + "/cupsd.out", dir_ + "/cupsd.err");
    // "lpstat -r" ends with status 0 also while nothing listens yet (it says
    // "scheduler is not running"), so the wait is for an administrative
    // request that the daemon answers: removing a queue that does not exist.
    if (!WaitFor([&] { return !daemon_->Running() || AcceptsAdministration(); }, std::chrono::seconds(60)) ||
        !daemon_->Running())
      return "the private cupsd did not start: " + ReadFile(dir_ + "/cupsd.err") + ErrorLog();
    return "";
  }

  // True once lpadmin reaches the daemon and gets its answer.
  bool AcceptsAdministration() const {
    const RunResult probe = Client({"lpadmin", "-x", "no-such-queue"});
    return probe.status == 0 || Has(probe.err, "does not exist");
  }

  // Runs a CUPS client against this daemon only.
  RunResult Client(std::vector<std::string> argv) const {
    argv.insert(argv.begin() + 1, {"-h", server()});
    RunOptions options;
    options.env["CUPS_SERVER"] = server();
    return Run(argv, options);
  }
  std::string server() const { return "localhost:" + std::to_string(port_); }
  std::string ErrorLog() const { return ReadFile(dir_ + "/log/error_log"); }

 private:
  std::string dir_;
  int port_;
  std::unique_ptr<Child> daemon_;
};

}  // namespace vprint::test
