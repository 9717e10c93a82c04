// The printer application in a sandbox: the suite installed under a
// temporary VPRINT_SYSROOT (front end, daemon and vprint-ipp), a printer
// emulator on its own loopback address as every queue's printer, and
// vprint-ipp serving on a free loopback port. Clients are CUPS's ipptool
// and CUPS's libraries through it. Everything started here is stopped by
// process id when the sandbox goes, also when a test fails.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/daemon_sandbox.hpp"
#include "tests/e2e/frontend_sandbox.hpp"
#include "tests/e2e/printservice_sandbox.hpp"

namespace vprint::test {

class IppSandbox {
 public:
  // address: the emulator's loopback address; emulatorOptions: how the
  // printer there misbehaves (see tools/README.md).
  IppSandbox(const std::string& address, int statusPort, int dataPort,
             const std::vector<std::string>& emulatorOptions = {})
      : address_(address), statusPort_(statusPort), dataPort_(dataPort) {
    MakeDirs(box_.sysroot() + "/var/spool/Vantra/vpxx");
    MakeDirs(box_.app() + "/ppd");
    std::vector<std::string> options{"--lifetime", "280"};
    options.insert(options.end(), emulatorOptions.begin(), emulatorOptions.end());
    emulator_ = std::make_unique<Emulator>(box_.root() + "/printer", address, statusPort, dataPort, options);
  }
  ~IppSandbox() {
    server_.reset();
    KillProcesses("VPrintD", "VPRINT_SYSROOT=" + box_.sysroot());
  }
  IppSandbox(const IppSandbox&) = delete;
  IppSandbox& operator=(const IppSandbox&) = delete;

  FrontEndSandbox& box() { return box_; }
  Emulator& emulator() { return *emulator_; }
  int port() const { return port_; }
  std::string Uri(const std::string& queue) const {
    return "ipp://localhost:" + std::to_string(port_) + "/ipp/print/" + queue;
  }
  std::string LogPath() const { return box_.root() + "/vprint-ipp.log"; }
  // The same printer through the server's local socket, where the
  // sub-commands (and so the machine's own administrators) reach it.
  std::string LocalUri(const std::string& queue) const {
    std::string socket = box_.sysroot() + "/var/spool/Vantra/vprint-ipp/vprint-ipp.sock";
    std::string encoded;
    for (char c : socket) encoded += c == '/' ? std::string("%2F") : std::string(1, c);
    return "ipp://" + encoded + "/ipp/print/" + queue;
  }

  // Printer list lines "QUEUE PPD" for fixture PPDs; every spool directory
  // may be written by everybody, as vpadmin makes them.
  // A third word, when given, is the queue's printer address (the
  // emulator's otherwise).
  void WriteQueues(const std::vector<std::vector<std::string>>& queues) {
    std::vector<std::string> lines;
    for (const auto& words : queues) {
      const std::string& queue = words.at(0);
      const std::string copy = box_.app() + "/ppd/" + words.at(1);
      if (!FileExists(copy)) Run({"cp", FixturePath("ipp/" + words.at(1)), copy});
      lines.push_back(queue + " " + (words.size() > 2 ? words[2] : address_) + "," + queue + " " + copy +
                      " LOCAL_NET");
    }
    box_.WritePrinterList(lines);
    Run({"sh", "-c", "chmod 1777 \"$0\"/*", box_.sysroot() + "/var/spool/Vantra/vpxx"});
  }

  std::map<std::string, std::string> Environment() const {
    return {{"VPRINT_SYSROOT", box_.sysroot()},
            {"VPRINT_TIME_SCALE", "0.01"},
            {"VPRINT_STATUS_PORT", std::to_string(statusPort_)},
            {"VPRINT_DATA_PORT", std::to_string(dataPort_)}};
  }

  // Starts "vprint-ipp server" and waits until the queue's printer answers;
  // "" when it does, else why not.
  std::string Start(const std::string& firstQueue, const std::vector<std::string>& extra = {}) {
    if (!emulator_->ready()) return "the printer emulator did not start";
    port_ = FreeLoopbackPort();
    RunOptions options;
    options.env = Environment();
    std::vector<std::string> argv{box_.app() + "/vprint-ipp",
                                  "server",
                                  "-o",
                                  "server-port=" + std::to_string(port_),
                                  "-o",
                                  "log-level=info",
                                  "-o",
                                  "log-file=" + LogPath()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    server_ =
        std::make_unique<Child>(argv, options, box_.root() + "/server.out", box_.root() + "/server.err");
    // Ready: the printer answers and has been up for a second (clients
    // check that its up-time counts).
    WriteFile(box_.root() + "/ready.test",
              "{ OPERATION Get-Printer-Attributes GROUP operation-attributes-tag\n"
              "ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en\n"
              "ATTR uri printer-uri $uri STATUS successful-ok EXPECT printer-up-time WITH-VALUE >0 }\n");
    const bool up = WaitFor(
        [&] { return !server_->Running() || Ipp({box_.root() + "/ready.test"}, firstQueue).status == 0; });
    if (!up || !server_->Running())
      return "vprint-ipp did not serve: " + ReadFile(box_.root() + "/server.err") + ReadFile(LogPath());
    return "";
  }
  bool Running() { return server_ != nullptr && server_->Running(); }

  // Runs ipptool against a queue's printer in the directory dir (through
  // the local socket when local is set).
  RunResult Ipp(const std::vector<std::string>& args, const std::string& queue, const std::string& dir = "",
                bool local = false) const {
    std::vector<std::string> argv{"ipptool", "-T", "20"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end() - 1, local ? LocalUri(queue) : Uri(queue));
    // The URI goes before the test file, which is the last argument.
    RunOptions options;
    options.cwd = dir;
    options.timeoutSeconds = 120;
    return Run(argv, options);
  }

  // The jobs the printer has received completely, in order.
  std::vector<std::string> ReceivedJobs() const {
    std::vector<std::string> jobs;
    const std::string events = emulator_->Events();
    for (int n = 1; events.find("close " + std::to_string(n) + " ") != std::string::npos; ++n)
      jobs.push_back(emulator_->Job(n));
    return jobs;
  }

 private:
  FrontEndSandbox box_{{"vprvpxxtty", "VPrintD", "vprint-ipp"}};
  std::string address_;
  int statusPort_, dataPort_;
  int port_ = 0;
  std::unique_ptr<Emulator> emulator_;
  std::unique_ptr<Child> server_;
};

}  // namespace vprint::test
