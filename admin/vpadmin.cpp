/*
 * Implements vpadmin. VpadminMain picks the subcommand from argv and dispatches it: list, check,
 * update of the list, add or remove of a queue, release of a held job, or the hold-after limit. To
 * add, it checks the destination and options, then takes the list lock and reads and splits the
 * list. It then installs the PPD, creates the spool directory with its status file, installs the
 * settings, and rewrites the list with one appended line. To remove, it rewrites the list without
 * the queue, then deletes the queue's spool directory and settings. Commands that change files
 * require effective root, and every error goes to stderr through Fail.
 */
#include "admin/vpadmin.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "admin/holdafter.hpp"
#include "admin/adminpaths.hpp"
#include "admin/listfile.hpp"
#include "admin/sourcefile.hpp"
#include "admin/vpadmincheck.hpp"
#include "common/cmdrun.hpp"
#include "common/errors.hpp"
#include "common/filecmds.hpp"
#include "common/files.hpp"
#include "common/pool.hpp"
#include "common/uniquefd.hpp"
#include "ppd/ppd.hpp"
#include "spool/controlclient.hpp"
#include "spool/hold.hpp"
#include "spool/listwords.hpp"
#include "spool/printers.hpp"
#include "spool/spool.hpp"
#include "spool/statusfile.hpp"

namespace vprint {

namespace {

constexpr char kUsage[] =
    "usage: vpadmin add QUEUE (--address HOST | --device PATH | --server QUEUE) --ppd FILE\n"
    "                   [--type NIS|LOCAL_NET] [--banner start|end] [--no-menus] [--default]\n"
    "                   [--settings FILE]\n"
    "       vpadmin remove QUEUE [--force]\n"
    "       vpadmin release QUEUE JOB\n"
    "       vpadmin hold-after QUEUE [N]\n"
    "       vpadmin list\n"
    "       vpadmin check\n"
    "       vpadmin update\n";

constexpr mode_t kSpoolDirMode = 01777;  // every user's front end queues here; only owners remove

int Fail(const std::string& message) {
  std::fprintf(stderr, "vpadmin: %s\n", message.c_str());
  return kVpadminFailed;
}

std::string SystemError() {
  return std::strerror(errno);
}

int Usage() {
  std::fputs(kUsage, stderr);
  return kVpadminUsage;
}

// Only the effective id counts, so a set-user-id root program passes this check.
bool MayChange() {
  if (geteuid() == 0) return true;
  Fail("only root may change the printer list");
  return false;
}

// The options of "add", as typed.
struct AddRequest {
  std::string Queue, Address, Device, Server, Ppd, Type, Banner, Settings;
  bool NoMenus = false, Default = false;
};

// Advances *i past the value, so the caller's loop continues after it; an option at the end
// without its value returns false.
bool TakeValue(int argc, char** argv, int* i, std::string* value) {
  if (*i + 1 >= argc) return false;
  *value = argv[++*i];
  return true;
}

// False for an unknown option or one without its value.
bool ReadAddRequest(int argc, char** argv, AddRequest* request) {
  // Maps each option that takes a value to the field it fills; a repeated option keeps its last
  // value.
  std::map<std::string, std::string*> valued = {
      {"--address", &request->Address},  {"--device", &request->Device}, {"--server", &request->Server},
      {"--ppd", &request->Ppd},          {"--type", &request->Type},     {"--banner", &request->Banner},
      {"--settings", &request->Settings}};
  // The queue must be the word right after "add" and must not look like an option.
  if (argc < 3 || argv[2][0] == '-') return false;
  request->Queue = argv[2];
  for (int i = 3; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--no-menus") {
      request->NoMenus = true;
    } else if (option == "--default") {
      request->Default = true;
    } else if (!valued.count(option) || !TakeValue(argc, argv, &i, valued[option])) {
      return false;
    }
  }
  return true;
}

bool Resolves(const std::string& host) {
  in_addr dotted{};
  // A dotted IPv4 address is accepted without a lookup; otherwise the name must resolve to at
  // least one IPv4 address.
  if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return false;
  freeaddrinfo(found);
  return true;
}

bool IsDeviceOrFifo(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a character device or FIFO passes.
  return stat(path.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode));
}

// The destination word (printer[,spool]) and connection type; "" after a
// reported error.
std::string Destination(const AdminPaths& paths, const AddRequest& request, std::string* type) {
  // Each test adds 0 or 1, so --address together with --device gives 2 and is refused, as is
  // giving none.
  int given = !request.Address.empty() + !request.Device.empty() + !request.Server.empty();
  if (given != 1) return Fail("give exactly one of --address, --device and --server"), "";
  if (!request.Address.empty()) {
    *type = request.Type.empty() ? kConnLocalNet : request.Type;
    if (*type != kConnLocalNet && *type != kConnNis)
      return Fail(std::string("--type is ") + kConnNis + " or " + kConnLocalNet + ", not " + *type), "";
    // IsListWord keeps the address a single word of the list line with no comma, because the comma
    // separates printer and spool.
    if (!IsListWord(request.Address) || !Resolves(request.Address))
      return Fail("the address " + request.Address + " does not resolve"), "";
    return request.Address;
  }
  if (!request.Type.empty()) return Fail("--type goes with --address only"), "";
  if (!request.Server.empty()) {
    *type = kConnServer;
    if (!IsQueueName(request.Server)) return Fail("not a print-service queue name: " + request.Server), "";
    return request.Server;
  }
  *type = kConnDirect;
  // A relative device is resolved against the caller's directory, so "lp0" typed in /dev becomes
  // "/dev/lp0".
  std::string device = CallerPath(paths, request.Device);
  if (!IsListWord(device) || !IsDeviceOrFifo(device))
    return Fail(device + " is not a character device or a FIFO"), "";
  return device;
}

// Option words of the list line.
bool OptionWords(const AddRequest& request, std::string* words) {
  // Each option word is appended with a leading blank and follows the connection type on the line.
  if (request.NoMenus) *words += std::string(" ") + kOptionNoGui;
  if (request.Banner == "start") *words += std::string(" ") + kOptionBannerAtBeginning;
  if (request.Banner == "end") *words += std::string(" ") + kOptionBannerAtEnd;
  // The banner value is checked after the appends; an invalid one fails the whole add, so the
  // partial words are never used.
  if (!request.Banner.empty() && request.Banner != "start" && request.Banner != "end")
    return Fail("--banner is start or end, not " + request.Banner), false;
  if (request.Default) *words += std::string(" ") + kOptionDefault;
  return true;
}

// Whether the PPD text loads, tried on a private copy in folder: the parser
// reads by name, and the administrator's file is read only once.
bool PpdTextLoads(const std::string& folder, const std::string& content) {
  std::string trial = folder + "/.ppdcheck.XXXXXX";
  // mkstemp creates the trial file with owner-only rights. It is unlinked, and ReleasePpdStore is
  // called, whether or not the load succeeded.
  UniqueFd fd(mkstemp(trial.data()));
  if (!fd.valid()) return false;
  bool written = WriteFully(fd.get(), content.data(), content.size()) && fd.Close();
  bool loads = written && LoadPpdFile(trial.c_str()) == kPpdLoaded;
  ReleasePpdStore();
  unlink(trial.c_str());
  return loads;
}

// The PPD must be one and load; its copy in the ppd folder is the one the
// line names.
bool InstallPpd(const AdminPaths& paths, const std::string& typed, std::string* installed) {
  if (typed.empty()) return Fail("--ppd FILE is needed"), false;
  std::string source = CallerPath(paths, typed);
  // The installed name is the last path component, so "/home/a/m.ppd" gives "m.ppd". A path ending
  // in '/' gives "" and is refused.
  std::string name = source.substr(source.rfind('/') + 1);
  if (!IsListWord(name) || name.empty()) return Fail("unusable PPD file name: " + source), false;
  std::string content, problem;
  if (!ReadSourceFile(source, SourceKind::kPpd, &content, &problem)) return Fail(problem), false;
  const std::string folder = paths.AppDir + "/ppd";
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    return Fail("cannot create " + folder + ": " + SystemError()), false;
  // The trial load comes before the copy, so a PPD that does not load never replaces an installed
  // file of the same name.
  if (!PpdTextLoads(folder, content)) return Fail("the PPD file " + source + " does not load"), false;
  *installed = folder + "/" + name;
  // A same-named PPD that is already installed is replaced and keeps its mode; a new one gets
  // 0644.
  if (!ReplaceFileAtomically(*installed, content, 0644))
    return Fail("cannot write " + *installed + ": " + SystemError()), false;
  return true;
}

// Creates the missing directories of the path (mode 775), then gives the
// last one its mode.
bool MakeDirs(const std::string& path, mode_t mode) {
  // The search starts after position 0. "/var/spool/q" makes "/var", "/var/spool" and then
  // "/var/spool/q", and parts that exist already are accepted. Only the last part gets the
  // requested mode, set by chmod regardless of the umask.
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0775) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos) break;
  }
  return chmod(path.c_str(), mode) == 0;
}

// The spool directory with its status file: made now, the status file is
// root's from the start, and no user can plant one under its name first.
bool MakeSpoolDir(const std::string& spoolDir) {
  if (!MakeDirs(spoolDir, kSpoolDirMode))
    return Fail("cannot create the spool directory " + spoolDir + ": " + SystemError()), false;
  const std::string status = StatusFilePath(spoolDir);
  // A status file that already has text is kept; otherwise the idle status is written as the spool
  // directory's own file.
  if (!ReadStatusText(spoolDir).empty() ||
      WriteOwnStatusFile(status, kStatusIdleText, sizeof kStatusIdleText - 1))
    return true;
  return Fail("cannot create " + status + ": " + SystemError()), false;
}

// Settings for print-service requests, and the queue's ".config" for a
// front end that runs in its spool directory as a filter.
bool InstallSettings(const AdminPaths& paths, const AddRequest& request, const std::string& spoolDir) {
  if (request.Settings.empty()) return true;
  std::string content, problem;
  std::string source = CallerPath(paths, request.Settings);
  if (!ReadSourceFile(source, SourceKind::kSettings, &content, &problem)) return Fail(problem), false;
  const std::string folder = paths.AppDir + "/settings";
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    return Fail("cannot create " + folder + ": " + SystemError()), false;
  // The settings are stored under the queue's name in the settings folder. Separately, ".config"
  // in the spool directory receives one line: the queue name and AppDir.
  if (!ReplaceFileAtomically(folder + "/" + request.Queue, content, 0644) ||
      !ReplaceFileAtomically(spoolDir + "/.config", request.Queue + " " + paths.AppDir + "\n", 0644))
    return Fail("cannot write the settings of " + request.Queue + ": " + SystemError()), false;
  return true;
}

// Drops the word Default from every entry: the new queue becomes the one
// default queue.
void ClearDefaults(std::vector<ListEntryText>* entries) {
  for (ListEntryText& entry : *entries) {
    // " Default" is removed only when a blank, line end or the end of the text follows it, so "q
    // host,q f LOCAL Default\n" loses the word while " Defaulted" stays.
    for (size_t at; (at = entry.Text.find(" Default")) != std::string::npos;) {
      size_t end = at + 8;
      if (end < entry.Text.size() && !std::strchr(" \t\r\n", entry.Text[end])) break;
      entry.Text.erase(at, 8);
      std::printf("queue %s is no longer the default\n", entry.Queue.c_str());
    }
  }
}

bool WriteList(const AdminPaths& paths, const std::vector<ListEntryText>& entries) {
  // A failed write leaves the old list in place, because ReplaceFileAtomically only renames after
  // a full write.
  if (ReplaceFileAtomically(paths.ListPath, JoinListText(entries), 0644)) return true;
  return Fail("cannot write " + paths.ListPath + ": " + SystemError()), false;
}

bool HasQueue(const std::vector<ListEntryText>& entries, const std::string& queue) {
  for (const ListEntryText& entry : entries)
    if (entry.Queue == queue) return true;
  return false;
}

int AddQueue(const AdminPaths& paths, const AddRequest& request) {
  // The name becomes part of the spool and settings paths, so it is checked before anything else.
  if (!IsQueueName(request.Queue)) return Fail("not a usable queue name: " + request.Queue);
  std::string type, options;
  std::string destination = Destination(paths, request, &type);
  if (destination.empty() || !OptionWords(request, &options)) return kVpadminFailed;
  // The lock is held from the read until the write, so two adds cannot both find the queue missing
  // and both append it.
  ListLock lock(paths.ListPath);
  std::string text;
  // A missing list reads as empty, so the first add creates it.
  if (!ReadWholeFile(paths.ListPath, &text, true))
    return Fail("cannot read " + paths.ListPath + ": " + SystemError());
  std::vector<ListEntryText> entries = SplitListText(text);
  if (HasQueue(entries, request.Queue))
    return Fail("queue " + request.Queue + " exists already; remove it first");
  std::string ppd;
  // The PPD, spool directory and settings are installed before the list is written; if one of
  // these steps fails, the list is left unchanged.
  if (!InstallPpd(paths, request.Ppd, &ppd)) return kVpadminFailed;
  PoolStr spool = SpoolPathOf(ppd.c_str(), request.Queue.c_str());
  if (!MakeSpoolDir(spool.get()) || !InstallSettings(paths, request, spool.get())) return kVpadminFailed;
  if (request.Default) ClearDefaults(&entries);
  // A last line without a line end gets one, so the new line does not join it; entries.back()
  // exists because the text is not empty.
  if (!text.empty() && text.back() != '\n') entries.back().Text += "\n";
  // The spool name is always the queue name. Queue q1 at host1 with PPD /opt/vp/ppd/m.ppd gives
  // "q1 host1,q1 /opt/vp/ppd/m.ppd " followed by the type and options.
  std::string line =
      request.Queue + " " + destination + "," + request.Queue + " " + ppd + " " + type + options;
  // FirstLine 0 marks the entry as new; JoinListText uses only its Text.
  entries.push_back({0, line + "\n", request.Queue});
  if (!WriteList(paths, entries)) return kVpadminFailed;
  std::printf("added queue %s to %s:\n  %s\nspool directory %s\n", request.Queue.c_str(),
              paths.ListPath.c_str(), line.c_str(), spool.get());
  std::printf("to print through the print service as well:\n  lpadmin -p %s -E -v vprint:/%s\n",
              request.Queue.c_str(), request.Queue.c_str());
  return kVpadminOk;
}

int RemoveQueue(const AdminPaths& paths, const std::string& queue, bool force) {
  ListLock lock(paths.ListPath);
  std::string text;
  if (!ReadWholeFile(paths.ListPath, &text, false))
    return Fail("cannot read " + paths.ListPath + ": " + SystemError());
  // Every entry with the queue's name is dropped, but only the first one supplies the spool
  // directory.
  std::vector<ListEntryText> entries = SplitListText(text), kept;
  std::string spoolDir;
  for (const ListEntryText& entry : entries) {
    if (entry.Queue != queue) {
      kept.push_back(entry);
    } else if (spoolDir.empty()) {
      EntryWords words = ParseEntryWords(entry.Text);
      // The PPD file is the third word, so at least four words are required before a spool path is
      // derived from it.
      if (words.WordCount >= 4) spoolDir = SpoolPathOf(words.PpdFile.c_str(), words.SpoolName.c_str()).get();
    }
  }
  if (kept.size() == entries.size()) return Fail("no queue " + queue + " in " + paths.ListPath);
  // Jobs are counted before the list is written, so a queue with jobs and no --force is left
  // entirely unchanged.
  int jobs = spoolDir.empty() ? 0 : QueuedJobs(spoolDir);
  if (jobs > 0 && !force)
    return Fail("queue " + queue + " has jobs waiting (" + std::to_string(jobs) +
                "); remove them with vprm or use --force");
  if (!WriteList(paths, kept)) return kVpadminFailed;
  std::printf("removed queue %s from %s\n", queue.c_str(), paths.ListPath.c_str());
  // The directory is deleted only for a name that IsQueueName accepts. A failed delete is not
  // reported, and the command still succeeds.
  if (!spoolDir.empty() && IsQueueName(queue) && DeleteFile(spoolDir.c_str(), nullptr))
    std::printf("removed its spool directory %s%s\n", spoolDir.c_str(), jobs ? " with its jobs" : "");
  std::string settings = paths.AppDir + "/settings/" + queue;
  if (IsQueueName(queue) && unlink(settings.c_str()) == 0)
    std::printf("removed its settings %s\n", settings.c_str());
  return kVpadminOk;
}

// Without a daemon: the held job's marker is removed here, in the queue's own
// spool directory or the one the front end queues into.
int ReleaseWithoutDaemon(const AdminPaths& paths, const std::string& queue, const std::string& job) {
  std::vector<PrinterEntry> entries;
  if (!ReadPrinterEntries(paths.ListPath, entries)) return Fail("cannot read " + paths.ListPath);
  for (const PrinterEntry& entry : entries) {
    if (entry.queue != queue) continue;
    // Only the first list entry for the queue is used. Two directories are tried in order, the one
    // derived from the PPD and printer path and then PrinterSpoolDir, and the first that releases
    // "C" + job ends the search.
    for (const std::string& dir : {std::string(SpoolPathOf(entry.ppdFile.c_str(), entry.printerPath.c_str()).get()),
                                   PrinterSpoolDir(entry.printerPath)})
      if (ReleaseJob(dir, "C" + job)) return kVpadminOk;
    return Fail("job " + job + " of queue " + queue + " is not held");
  }
  return Fail("no queue " + queue + " in " + paths.ListPath);
}

// Puts a held job back in its place in the queue: through the serving
// daemon, which then looks at the queue at once, or directly without one.
int ReleaseHeldJob(const AdminPaths& paths, const std::string& queue, const std::string& job) {
  if (geteuid() != 0) return Fail("only root may release jobs");
  // The job name is checked before it reaches the daemon or forms a file name.
  if (!IsPlainJobName(job)) return Fail("no job " + job + " in queue " + queue);
  ControlAnswer answer = ReleaseJobThroughDaemon(queue, job);
  int status = kVpadminOk;
  // A refusal fails and no daemon falls back to a direct release; any other answer counts as
  // released.
  if (answer.result == ControlResult::kRefused)
    status = Fail("job " + job + " of queue " + queue + ": " + answer.reason);
  else if (answer.result == ControlResult::kNoDaemon)
    status = ReleaseWithoutDaemon(paths, queue, job);
  if (status == kVpadminOk) std::printf("released %s\n", job.c_str());
  return status;
}

// Makes sure the printer list exists where every program looks for it.
int Update(const AdminPaths& paths) {
  ListLock lock(paths.ListPath);
  struct stat info {};
  // Any stat failure, not only a missing file, leads to writing an empty list; an existing list is
  // never touched.
  if (stat(paths.ListPath.c_str(), &info) != 0) {
    if (!ReplaceFileAtomically(paths.ListPath, "", 0644))
      return Fail("cannot create " + paths.ListPath + ": " + SystemError());
    std::printf("created the printer list %s\n", paths.ListPath.c_str());
  } else {
    std::printf("printer list %s\n", paths.ListPath.c_str());
  }
  return kVpadminOk;
}

}  // namespace

bool IsQueueName(std::string_view name) {
  // Up to 64 letters, digits, '_', '-' and '.', not starting with '.' or '-': "q1" passes, while
  // ".q", "-x" and "a/b" do not.
  if (name.empty() || name.size() > 64 || name[0] == '.' || name[0] == '-') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

bool IsListWord(std::string_view word) {
  for (char c : word)
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == 0x7f) return false;
  return true;
}

int VpadminMain(int argc, char** argv) {
  SetMyName("vpadmin");
  InitSysCmdList();
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  const AdminPaths paths = FindAdminPaths(argv[0]);
  // Each command requires its exact argument count, so extra arguments fall through to the usage
  // text.
  if (command == "list" && argc == 2) return ListQueues(paths);
  if (command == "check" && argc == 2) return CheckList(paths);
  if (command == "update" && argc == 2) return MayChange() ? Update(paths) : kVpadminFailed;
  if (command == "remove" && (argc == 3 || (argc == 4 && std::strcmp(argv[3], "--force") == 0)))
    return MayChange() ? RemoveQueue(paths, argv[2], argc == 4) : kVpadminFailed;
  // release checks for root itself, and hold-after checks only when a count is given.
  if (command == "release" && argc == 4) return ReleaseHeldJob(paths, argv[2], argv[3]);
  if (command == "hold-after" && (argc == 3 || argc == 4))
    return HoldAfterCommand(paths, argv[2], argc == 4 ? argv[3] : nullptr);
  if (command == "add") {
    AddRequest request;
    if (!ReadAddRequest(argc, argv, &request)) return Usage();
    return MayChange() ? AddQueue(paths, request) : kVpadminFailed;
  }
  // Help goes to stdout with success, while every usage error goes to stderr.
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return kVpadminOk;
  }
  return Usage();
}

}  // namespace vprint
