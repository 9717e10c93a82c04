/*
 * Runs the IPP server on PAPPL's main loop, whose system callback MakeSystem checks the options,
 * creates the system with authentication, listeners, one queue driver and PDF and text filters,
 * starts the suite daemon and makes one printer per queue. A detached thread then re-reads the
 * printer list whenever its size, modification time or inode changes, deleting printers of removed
 * queues and adding new ones. Each queue's capabilities are read from its PPD, adjusted by the
 * stored choices and published in AppState under its mutex. The driver callback finds them there
 * by queue name while PAPPL creates the printer.
 */
#include "ipp/ippapp.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pappl/pappl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "common/paths.hpp"
#include "ipp/appstate.hpp"
#include "ipp/ippauth.hpp"
#include "ipp/ippdriver.hpp"
#include "ipp/ippjob.hpp"
#include "ipp/jobsettings.hpp"
#include "ipp/settingshelper.hpp"
#include "ipp/suitelock.hpp"
#include "spool/spool.hpp"

namespace vprint {

namespace {

constexpr char kProgramName[] = "vprint-ipp";
constexpr char kVersion[] = "1.0.0";
constexpr int kDefaultPort = 8631;
constexpr char kDefaultListen[] = "localhost";
constexpr char kDefaultAccount[] = "nobody";
constexpr char kDefaultAuthService[] = "login";
constexpr int kSyncSeconds = 1;

pappl_pr_driver_t gDrivers[] = {
    {kIppDriverName, "Vantra PostScript printer (the queue's PPD)", nullptr, nullptr}};

// An empty value counts as absent, so server-port="" falls back like a missing option.
const char* Option(const char* name, int num_options, cups_option_t* options, const char* fallback) {
  const char* value = cupsGetOption(name, num_options, options);
  return value != nullptr && *value != '\0' ? value : fallback;
}

pappl_loglevel_t LogLevel(const std::string& name) {
  if (name == "debug") return PAPPL_LOGLEVEL_DEBUG;
  if (name == "info") return PAPPL_LOGLEVEL_INFO;
  if (name == "error") return PAPPL_LOGLEVEL_ERROR;
  if (name == "fatal") return PAPPL_LOGLEVEL_FATAL;
  // Unknown or misspelt names get warn, the same level as the default "warn".
  return PAPPL_LOGLEVEL_WARN;
}

// "size mtime inode" of the printer list, "" when it cannot be seen.
std::string ListStamp(const std::string& path) {
  // Nanoseconds make two rewrites within one second differ, and the inode changes when the list is
  // replaced by a rename; e.g. 812 bytes at 5 s 20 ns on inode 9 gives "812 5.20 9".
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return "";
  return std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_ino);
}

pappl_printer_t* FindPrinterNamed(pappl_system_t* system, const std::string& name) {
  struct Search {
    const std::string* name;
    pappl_printer_t* found;
  } search{&name, nullptr};
  // The lambda captures nothing so it converts to PAPPL's C callback; its state travels through
  // data, and only the first printer with the name is kept.
  papplSystemIteratePrinters(
      system,
      [](pappl_printer_t* printer, void* data) {
        auto* s = static_cast<Search*>(data);
        if (s->found == nullptr && *s->name == papplPrinterGetName(printer)) s->found = printer;
      },
      &search);
  return search.found;
}

std::string DeviceId(const Capabilities& caps) {
  std::string id = "MFG:" + caps.manufacturer + ";MDL:" + caps.makeAndModel + ";CMD:POSTSCRIPT;";
  // Control characters from the PPD's strings become spaces, so a newline or tab cannot break the
  // semicolon-separated IEEE 1284 device ID.
  for (char& c : id)
    if (static_cast<unsigned char>(c) < ' ') c = ' ';
  return id;
}

void AddPrinter(pappl_system_t* system, const IppQueue& queue) {
  Capabilities caps;
  std::string error;
  // A queue whose PPD cannot be read gets no printer in this pass.
  if (!ReadCapabilities(queue.ppdFile, caps, error)) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "The queue \"%s\" is left out: %s.", queue.queue.c_str(),
             error.c_str());
    return;
  }
  std::vector<PpdChoice> stored;
  // Unreadable stored settings only cost the queue its stored defaults; the printer is still made.
  if (ReadStoredChoices(App().program, queue.ppdFile, StoredSettingsOf(App().appDir, queue.queue), stored,
                        error))
    ApplyStoredDefaults(stored, caps);
  else
    papplLog(system, PAPPL_LOGLEVEL_WARN, "The queue \"%s\" keeps the PPD's defaults: %s",
             queue.queue.c_str(), error.c_str());
  // handedOut keeps every published set alive, so the c_str pointers FillDriverData puts into
  // PAPPL's driver data stay valid after the queue's entry in caps is replaced or erased.
  auto shared = std::make_shared<const Capabilities>(std::move(caps));
  {
    AppState& app = App();
    std::lock_guard<std::mutex> hold(app.mutex);
    // Published before papplPrinterCreate, which asks the driver callback for driver data, and
    // that callback finds the capabilities by queue name.
    app.caps[queue.queue] = shared;
    app.handedOut.push_back(shared);
  }
  // Queue "lab" gives "<scheme>:/lab"; QueueDriverCallback strips the same prefix to get the name
  // back.
  const std::string uri = std::string(kIppDeviceScheme) + ":/" + queue.queue;
  pappl_printer_t* printer = papplPrinterCreate(system, 0, queue.queue.c_str(), kIppDriverName,
                                                DeviceId(*shared).c_str(), uri.c_str());
  if (printer == nullptr) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot make the printer \"%s\": %s", queue.queue.c_str(),
             std::strerror(errno));
    return;
  }
  papplPrinterSetLocation(printer, ("queue " + queue.queue + " (" + queue.destination + ")").c_str());
  papplLog(system, PAPPL_LOGLEVEL_INFO, "The queue \"%s\" is the printer \"%s\".", queue.queue.c_str(),
           shared->makeAndModel.c_str());
}

// Brings the printers in step with the printer list when the list changed.
void SyncPrinters(pappl_system_t* system) {
  AppState& app = App();
  const std::string stamp = ListStamp(app.listPath);
  // A list that stays missing has an empty stamp on both sides, so it too returns here.
  if (stamp == app.listStamp) return;
  std::vector<IppQueue> queues;
  std::vector<std::string> skipped;
  if (!ReadIppQueues(app.listPath, queues, &skipped)) {
    // Logged when an earlier list had been seen or the list is missing; storing the stamp either
    // way means the same unreadable list is neither retried nor reported again until it changes.
    if (!app.listStamp.empty() || stamp.empty())
      papplLog(system, PAPPL_LOGLEVEL_ERROR, "Cannot read the printer list \"%s\".", app.listPath.c_str());
    app.listStamp = stamp;
    return;
  }
  for (const std::string& name : skipped)
    papplLog(system, PAPPL_LOGLEVEL_WARN, "The queue \"%s\" is left out: its name cannot be a printer's.",
             name.c_str());
  QueueChanges changes;
  {
    std::lock_guard<std::mutex> hold(app.mutex);
    // Under app.mutex because the driver callback reads queues and caps from PAPPL's threads; caps
    // of removed queues go in the same step.
    changes = CompareQueues(app.queues, queues);
    app.queues = queues;
    for (const std::string& name : changes.removed) app.caps.erase(name);
  }
  app.listStamp = stamp;
  // Printers are deleted and added only after the lock is released, as AddPrinter takes app.mutex
  // itself.
  for (const std::string& name : changes.removed)
    if (pappl_printer_t* printer = FindPrinterNamed(system, name)) {
      papplLog(system, PAPPL_LOGLEVEL_INFO, "The queue \"%s\" left the printer list.", name.c_str());
      papplPrinterDelete(printer);
    }
  for (const IppQueue& queue : changes.added) AddPrinter(system, queue);
}

// Looks at the printer list once a second for as long as the server runs.
// A thread of its own: printers are made and deleted outside the server's
// own callbacks, which hold the locks that making a printer takes.
void WatchPrinterList(pappl_system_t* system) {
  std::thread([system] {
    while (!papplSystemIsShutdown(system)) {
      // Sleeps first because MakeSystem already did the first sync; the running check skips syncs
      // while the main loop is not yet serving.
      std::this_thread::sleep_for(std::chrono::seconds(kSyncSeconds));
      if (papplSystemIsRunning(system) && !papplSystemIsShutdown(system)) SyncPrinters(system);
    }
  }).detach();
}

// Starts the suite's daemon as the boot script does, in a session of its
// own and with none of the server's descriptors; a daemon that already
// serves makes it end at once. Jobs queued by the front end (which runs as
// the processing account) are then delivered by a daemon of this program's
// user, whose job history this program believes.
void StartSuiteDaemon(const std::string& appDir) {
  // The middle child exits at once, so the waitpid below returns promptly and the daemon,
  // orphaned, leaves no zombie for this process to reap.
  const pid_t child = fork();
  if (child == 0) {
    if (fork() == 0) {
      const int devnull = open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      // Run after the redirections, so the daemon inherits no socket or log file of the server.
      closefrom(3);
      setsid();
      const std::string daemon = appDir + "/VPrintD";
      if (chdir(appDir.c_str()) == 0) execl(daemon.c_str(), daemon.c_str(), static_cast<char*>(nullptr));
      // Reached when chdir or execl fails; nobody waits for this status.
      _exit(127);
    }
    _exit(0);
  }
  // Only the short-lived middle child is waited for, never the daemon.
  if (child > 0) waitpid(child, nullptr, 0);
}

// The administrators' group: the option's, else the print administrators'
// group where the system has one, else root's.
std::string AdminGroup(const char* option) {
  // A group named by the option is used as given, whether or not it exists.
  if (option != nullptr) return option;
  return getgrnam("lpadmin") != nullptr ? "lpadmin" : "root";
}

pappl_system_t* MakeSystem(int num_options, cups_option_t* options, void*) {
  AppState& app = App();
  const char* portText = Option("server-port", num_options, options, nullptr);
  int port = kDefaultPort;
  if (portText != nullptr) {
    char* end = nullptr;
    const long value = std::strtol(portText, &end, 10);
    // The whole text must be a number from 1 to 65535: "80x", "" and "0" are refused.
    if (end == portText || *end != '\0' || value < 1 || value > 65535) {
      std::fprintf(stderr, "%s: Bad 'server-port' value \"%s\".\n", kProgramName, portText);
      return nullptr;
    }
    port = static_cast<int>(value);
  }
  const std::string accountName = Option("process-user", num_options, options, kDefaultAccount);
  // On success the account is stored in app.account for the document processing.
  if (!FindProcessAccount(accountName, app.account)) {
    std::fprintf(stderr, "%s: The account \"%s\" for processing documents does not exist (or is root).\n",
                 kProgramName, accountName.c_str());
    return nullptr;
  }
  const std::string spool = app.stateDir + "/spool";
  const std::string work = app.stateDir + "/work";
  // The results are not checked; the spool is private to the owner, and work can be entered but
  // not listed by others.
  mkdir(spool.c_str(), 0700);
  mkdir(work.c_str(), 0711);
  const char* logFile = Option("log-file", num_options, options, "-");
  // NO_TLS makes the listeners plain HTTP, so Basic credentials cross them unencrypted.
  const pappl_soptions_t soptions = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE |
                                    PAPPL_SOPTIONS_WEB_LOG | PAPPL_SOPTIONS_NO_TLS;
  pappl_system_t* system = papplSystemCreate(
      soptions, Option("system-name", num_options, options, "Vantra printers"), port, "_print,_universal",
      spool.c_str(), logFile, LogLevel(Option("log-level", num_options, options, "warn")), nullptr, false);
  if (system == nullptr) return nullptr;
  const std::string adminGroup = AdminGroup(cupsGetOption("admin-group", num_options, options));
  papplSystemSetAdminGroup(system, adminGroup.c_str());
  SetAuthentication(Option("auth-service", num_options, options, kDefaultAuthService), adminGroup);
  papplSystemSetAuthCallback(system, "Basic", AuthorizeClient, nullptr);
  // A failure here deletes the half-made system so the main loop gets nullptr.
  if (!papplSystemAddListeners(system, Option("listen-hostname", num_options, options, kDefaultListen))) {
    std::fprintf(stderr, "%s: Cannot listen on %s port %d: %s\n", kProgramName,
                 Option("listen-hostname", num_options, options, kDefaultListen), port, std::strerror(errno));
    papplSystemDelete(system);
    return nullptr;
  }
  papplSystemSetFooterHTML(system, "Vantra printers: every queue of the suite as an IPP Everywhere printer.");
  // One driver serves every queue; QueueDriverCallback tells them apart by device URI.
  papplSystemSetPrinterDrivers(system, 1, gDrivers, nullptr, nullptr, QueueDriverCallback, nullptr);
  // PDF and plain text are both turned into PostScript by FilterQueueDocument, the format the
  // driver declares.
  papplSystemAddMIMEFilter(system, "application/pdf", "application/postscript", FilterQueueDocument, nullptr);
  papplSystemAddMIMEFilter(system, "text/plain", "application/postscript", FilterQueueDocument, nullptr);
  // The daemon is started before the first sync and before the watcher thread begins.
  StartSuiteDaemon(app.appDir);
  SyncPrinters(system);
  WatchPrinterList(system);
  return system;
}

}  // namespace

int RunIppApp(int argc, char** argv) {
  int status = 0;
  // The settings helper mode returns before any state is set up.
  if (RunSettingsHelper(argc, argv, &status)) return status;
  AppState& app = App();
  app.appDir = OwnInstallationDir();
  app.program = app.appDir + "/" + StripPath(argv[0]);
  app.listPath = PrinterListOf(app.appDir);
  {
    std::lock_guard<std::mutex> hold(SuiteLock());
    // SpoolRoot is read under the suite's lock.
    app.stateDir = SpoolRoot() + "/" + kProgramName;
  }
  // The server and the sub-commands meet at a local socket in the state
  // directory, so a sandboxed spool root sandboxes that too.
  if (argc > 1 && std::strcmp(argv[1], "server") == 0 && mkdir(app.stateDir.c_str(), 0755) != 0 &&
      errno != EEXIST) {
    std::fprintf(stderr, "%s: Cannot make %s: %s\n", kProgramName, app.stateDir.c_str(),
                 std::strerror(errno));
    return 1;
  }
  // Set in every run, server or sub-command, before papplMainloop, so each sees the same state
  // directory.
  setenv("SNAP_COMMON", app.stateDir.c_str(), 1);
  // The scheme must exist before any printer is made with one of its URIs.
  AddQueueDeviceScheme();
  return papplMainloop(argc, argv, kVersion, nullptr, 1, gDrivers, nullptr, QueueDriverCallback, nullptr,
                       nullptr, MakeSystem, nullptr, nullptr);
}

}  // namespace vprint
