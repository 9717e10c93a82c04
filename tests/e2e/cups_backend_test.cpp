// The backend vprint under a real CUPS daemon of the test's own (a raw
// queue made with lpadmin, jobs printed with lp), and run directly the way
// CUPS runs it: discovery, standard input, exit statuses. The suite's daemon
// that the backend starts delivers to the printer emulator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/printservice_sandbox.hpp"

namespace vprint::test {
namespace {

// Loopback address of the suite's printer emulator. The queues lab1 and menus point here, so jobs
// for them are delivered, while jobs for quiet, at kSilentAddress, stay queued.
constexpr char kAddress[] = "127.0.0.71";
constexpr char kSilentAddress[] = "127.0.0.79";  // no printer answers there: jobs stay queued
// Status and data ports handed to SuiteSandbox together with kAddress.
constexpr char kStatusPort[] = "23571";
constexpr char kDataPort[] = "23572";

// Shared fixture: owns the suite sandbox and its printer emulator, and gives each test the same
// three-queue printer list. BackendRunTest runs the backend binary directly; CupsBackendTest runs
// it under a private cupsd.
class BackendTest : public ::testing::Test {
 protected:
  // Fails at once if the emulator is down, so no later test waits out its timeouts against a dead
  // printer.
  void SetUp() override {
    ASSERT_TRUE(suite_.emulatorReady()) << "the printer emulator did not start";
    const std::string ppd = box().app() + "/ppd/menus.ppd";
    // The directories are made first because cp does not create them; the settings directory is
    // where StoredSettingsOfTheQueueApply puts the file named after the menus queue.
    MakeDirs(box().app() + "/ppd");
    MakeDirs(box().app() + "/settings");
    test::Run({"cp", FixturePath("menupath/menus.ppd"), ppd});
    // The order of these entries is the order of the discovery test's expected lines. Only lab1 is
    // marked Default, and only menus is written without NoGui.
    suite_.WritePrinterList({std::string("lab1 ") + kAddress + ",lab1 " + ppd + " LOCAL_NET NoGui Default",
                             std::string("quiet ") + kSilentAddress + ",quiet " + ppd + " LOCAL_NET NoGui",
                             std::string("menus ") + kAddress + ",menus " + ppd + " LOCAL_NET"});
  }

  FrontEndSandbox& box() { return suite_.box(); }
  // WaitingBackend needs box() and suite_, which are protected here.
  friend class WaitingBackend;

  // The queue's one job once its control file is there: {data file name, control file text}.
  std::pair<std::string, std::string> QueuedJob(const std::string& queue) {
    // Filled inside the lambda, so after WaitFor it holds the last listing seen, which is empty if
    // the wait ran out.
    std::vector<std::string> control;
    WaitFor([&] { return !(control = box().JobFiles(queue, 'C')).empty(); });
    // A timed-out wait or more than one control file gives an empty pair, which callers catch with
    // ASSERT_FALSE(data.empty()).
    if (control.size() != 1) return {"", ""};
    // The data file name is the control file name with its leading letter swapped, e.g. "C12.memo"
    // gives "D12.memo".
    return {"D" + control[0].substr(1), ReadFile(box().spoolDir(queue) + "/" + control[0])};
  }

  bool Received(size_t count) {
    // True only when exactly count jobs have arrived within 30 seconds; an extra job makes it wait
    // until the time runs out and return false.
    return WaitFor([&] { return suite_.ReceivedJobs().size() == count; }, std::chrono::seconds(30));
  }

  // The printer answers "busy" a few times before "idle", so a job waits a
  // moment before it goes out.
  SuiteSandbox suite_{kAddress, kStatusPort, kDataPort, {"--busy", "6"}};
};

// The backend run as CUPS runs it, without CUPS.
class BackendRunTest : public BackendTest {
 protected:
  // Builds the environment CUPS would give a backend from the suite's own variables. An empty uri
  // together with no args gives the discovery call.
  RunResult RunBackend(const std::vector<std::string>& args, const std::string& uri,
                       const std::string& input = "") {
    RunOptions options;
    for (const auto& [name, value] : suite_.Environment()) options.env[name] = value;
    options.env["DEVICE_URI"] = uri;
    // Points the backend's temporary files into the sandbox root, so StandardInputIsRead... can
    // check that the copy of standard input is gone.
    options.env["TMPDIR"] = box().root();
    options.input = input;
    // argv[0] is the backend itself; args follow in the order the usage line shows: job-id user
    // title copies options [file].
    std::vector<std::string> argv{box().app() + "/vprint"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::Run(argv, options);
  }
};

// No arguments asks for discovery: one "direct" line per printer-list entry, in list order, with
// the queue's address in the description.
TEST_F(BackendRunTest, DiscoveryListsOneDeviceLinePerQueue) {
  const RunResult run = RunBackend({}, "");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string("direct vprint:/lab1 \"Vantra lab1\" \"Vantra lab1 (") + kAddress + ")\"\n" +
                         "direct vprint:/quiet \"Vantra quiet\" \"Vantra quiet (" + kSilentAddress + ")\"\n" +
                         "direct vprint:/menus \"Vantra menus\" \"Vantra menus (" + kAddress + ")\"\n");
}

// The document is binary: i = 0 gives a NUL byte and i = 20 gives 260 % 251 = 9, so any text
// handling of standard input would show up in the byte comparison.
TEST_F(BackendRunTest, StandardInputIsReadWholeAndTheBackendStaysUntilThePrinterHasIt) {
  std::string document(300000, '\0');
  for (size_t i = 0; i < document.size(); ++i) document[i] = static_cast<char>(i * 13 % 251);
  // No file argument, so the backend must read the whole document from standard input;
  // "job-uuid=x" fills the options slot.
  const RunResult run = RunBackend({"41", "ann", "Budget 2027", "1", "job-uuid=x"}, "vprint:/lab1", document);
  ASSERT_EQ(run.status, 0) << run.err;
  // The printer has the job by the time the backend ends.
  ASSERT_EQ(suite_.ReceivedJobs().size(), 1u) << run.err;
  EXPECT_EQ(suite_.ReceivedJobs()[0], document);
  EXPECT_TRUE(Has(run.err, "STATE: +connecting-to-device\n")) << run.err;
  EXPECT_TRUE(Has(run.err, "INFO: Queued for lab1 as ")) << run.err;
  // The space in the title "Budget 2027" becomes an underscore in the suite's job name.
  EXPECT_TRUE(Has(run.err, ".Budget_2027\n")) << run.err;
  EXPECT_TRUE(Has(run.err, "INFO: printing to ")) << "the suite's status is passed on: " << run.err;
  EXPECT_TRUE(Has(run.err, "INFO: Delivered to the printer")) << run.err;
  // No control file left in lab1 means the job has left the suite's spool, not merely been queued
  // there.
  EXPECT_TRUE(box().JobFiles("lab1", 'C').empty());
  // Works because RunBackend set TMPDIR to this root.
  const auto names = ListDir(box().root());
  EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& name) {
    return name.starts_with("vprint-");
  })) << "the copy of standard input is removed";
}

// A backend that stays with a job for the silent printer, in the background.
class WaitingBackend {
 public:
  // Runs the backend for the quiet queue with a document file rather than standard input, so it
  // waits indefinitely on the silent address. Standard error goes to errPath so err() can read
  // progress while the child still runs. TMPDIR is not set here, unlike in RunBackend.
  WaitingBackend(BackendRunTest& test, const std::string& errPath, const std::string& title = "memo")
      : errPath_(errPath) {
    WriteFile(test.box().root() + "/doc.txt", "a document\n");
    RunOptions options;
    for (const auto& [name, value] : test.suite_.Environment()) options.env[name] = value;
    options.env["DEVICE_URI"] = "vprint:/quiet";
    child_ =
        std::make_unique<Child>(std::vector<std::string>{test.box().app() + "/vprint", "7", "ann", title,
                                                         "1", "", test.box().root() + "/doc.txt"},
                                options, "", errPath);
  }
  Child& child() { return *child_; }
  // Reads the file afresh on each call, so polling it inside WaitFor sees new output.
  std::string err() const { return ReadFile(errPath_); }

 private:
  std::string errPath_;
  std::unique_ptr<Child> child_;
};

// SIGTERM is what CUPS sends a backend when a job is cancelled; the backend is expected to remove
// its suite job and then end by that signal, seen here as 128 + SIGTERM.
TEST_F(BackendRunTest, CancelRemovesTheSuitesJobAndEndsByTheSignal) {
  WaitingBackend backend(*this, box().root() + "/backend.err");
  const auto [data, control] = QueuedJob("quiet");
  ASSERT_FALSE(data.empty()) << backend.err();
  // Waiting for this line ensures the signal arrives after the backend has reported the job as
  // queued, not during its setup.
  ASSERT_TRUE(WaitFor([&] { return Has(backend.err(), "INFO: Queued for quiet as "); })) << backend.err();
  ASSERT_TRUE(backend.child().Running()) << "the backend stays while the job waits: " << backend.err();
  backend.child().Kill(SIGTERM);
  EXPECT_EQ(backend.child().Wait(), 128 + SIGTERM) << backend.err();
  EXPECT_TRUE(box().JobFiles("quiet", 'C').empty()) << backend.err();
  EXPECT_TRUE(box().JobFiles("quiet", 'D').empty()) << backend.err();
  EXPECT_TRUE(Has(backend.err(), "was removed from the suite's queue")) << backend.err();
}

// How the suite's decision about a waiting job becomes the backend's exit
// status: a removal with vprm (the daemon's history line says who), a hold
// (the daemon's marker, written here as the daemon writes it after failed
// attempts), and job files removed past the daemon (no outcome recorded).
TEST_F(BackendRunTest, TheSuitesOutcomeBecomesTheExitStatus) {
  struct Case {
    std::string outcome;
    int status;
    std::string message;
  };
  // The statuses follow the CUPS backend exit codes: 3 holds the job, 5 cancels it. The message is
  // what the backend writes for each outcome.
  const Case cases[] = {
      {"removed", 5, "was removed from the suite's queue (removed by root)"},
      {"held", 3, "after 3 failed attempts: the printer closed the connection"},
      {"gone", 5, "left the suite's queue without a recorded outcome"},
  };
  const std::string dir = box().spoolDir("quiet");
  for (const Case& c : cases) {
    // Each job has a name of its own: one named like a job that left the
    // queue in the same second would find that job's history line.
    WaitingBackend backend(*this, box().root() + "/backend-" + c.outcome + ".err", c.outcome);
    const auto [data, control] = QueuedJob("quiet");
    ASSERT_FALSE(data.empty()) << backend.err();
    // Strips the leading 'D' to get the job name that vprm, the history and the marker use.
    const std::string job = data.substr(1);
    ASSERT_TRUE(WaitFor([&] { return Has(backend.err(), "INFO: Queued for quiet as " + job); }))
        << backend.err();
    if (c.outcome == "held") {
      // The marker holds an attempt count and a reason separated by a tab; the backend's message
      // is built from both, "after 3 failed attempts: the printer closed the connection".
      WriteFile(dir + "/.held.C" + job, "3\tthe printer closed the connection\n");
    } else if (c.outcome == "gone") {
      // Removed by hand, past the daemon: nothing records how it ended.
      test::Run({"rm", "-f", dir + "/C" + job, dir + "/D" + job});
    } else {
      // Through the serving daemon, which records who removed the job.
      ASSERT_TRUE(WaitFor([&] { return FileExists(box().sysroot() + "/var/spool/Vantra/.VPrintD.sock"); }));
      // vprm gets the suite environment so it reaches the same spool and daemon socket as the
      // backend.
      RunOptions options;
      for (const auto& [name, value] : suite_.Environment()) options.env[name] = value;
      const RunResult removed = test::Run({box().app() + "/vprm", "quiet", job}, options);
      ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
    }
    // Each outcome must end the backend by itself; no signal is sent here.
    EXPECT_EQ(backend.child().Wait(), c.status) << c.outcome << ": " << backend.err();
    EXPECT_TRUE(Has(backend.err(), c.message)) << backend.err();
    // Removes whatever the case left behind, so the next case's QueuedJob sees exactly one control
    // file instead of returning an empty pair.
    test::Run({"rm", "-f", dir + "/C" + job, dir + "/D" + job, dir + "/.held.C" + job});
  }
}

// With the daemon binary gone, the backend exits 6, CUPS's status for retrying the job later. It
// also takes its files back out of the quiet spool, so nothing is left to be sent twice.
TEST_F(BackendRunTest, NoDaemonTakesTheJobBackForALaterTry) {
  test::Run({"rm", "-f", box().app() + "/VPrintD"});
  const RunResult run = RunBackend({"8", "ann", "t", "1", ""}, "vprint:/quiet", "data\n");
  EXPECT_EQ(run.status, 6) << run.err;
  EXPECT_TRUE(Has(run.err, "ERROR: The suite's print daemon VPrintD is not running")) << run.err;
  EXPECT_TRUE(box().JobFiles("quiet", 'C').empty());
  EXPECT_TRUE(box().JobFiles("quiet", 'D').empty());
}

TEST_F(BackendRunTest, FailuresEndWithTheBackendStatuses) {
  struct Case {
    std::vector<std::string> args;
    std::string uri;
    int status;
    std::string message;
  };
  // Statuses 4 (stop the CUPS queue) for a queue the backend cannot resolve, and 1 (failed job)
  // for a bad document or too few arguments.
  const Case cases[] = {
      {{"1", "ann", "t", "1", ""},
       "vprint:/ghost",
       4,
       "ERROR: The queue ghost is not in the printer list " + box().app() + "/../M6zzprinters\n"},
      {{"1", "ann", "t", "1", ""}, "vprint:/", 4, "ERROR: The device URI \"vprint:/\" names no queue"},
      {{"1", "ann", "t", "1", "", box().root() + "/missing"},
       "vprint:/lab1",
       1,
       "ERROR: Cannot read the document " + box().root() + "/missing"},
      {{"1", "ann"}, "vprint:/lab1", 1, "Usage: vprint job-id user title copies options [file]\n"},
  };
  // Each case runs with empty standard input.
  for (const Case& c : cases) {
    const RunResult run = RunBackend(c.args, c.uri);
    EXPECT_EQ(run.status, c.status) << c.uri << run.err;
    EXPECT_TRUE(Has(run.err, c.message)) << run.err;
  }
  // The front end refuses the job (its spool directory is gone): a failure.
  test::Run({"rm", "-rf", box().spoolDir("lab1")});
  // The lab1 spool directory was just removed, so the front end cannot create its output file, and
  // the backend reports the job as not queued with status 1.
  const RunResult run = RunBackend({"2", "ann", "t", "1", ""}, "vprint:/lab1", "data");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Has(run.err, "ERROR: Can't open temporary output file ")) << run.err;
  EXPECT_TRUE(Has(run.err, "ERROR: The job was not queued for lab1")) << run.err;
  EXPECT_TRUE(box().JobFiles("quiet", 'D').empty());
}

// Covers zero, a negative, a non-number and a value beyond 32-bit int range; each must be refused
// before any data file is written.
TEST_F(BackendRunTest, ACopyCountOutsideOneToNineHundredNinetyNineIsRefused) {
  for (const std::string copies : {"0", "-2", "abc", "99999999999"}) {
    const RunResult run = RunBackend({"3", "ann", "t", copies, ""}, "vprint:/lab1", "data\n");
    EXPECT_EQ(run.status, 1) << copies << run.err;
    EXPECT_TRUE(Has(run.err, "ERROR: the number of copies \"" + copies + "\" is not a whole number from 1 to 999"))
        << run.err;
    EXPECT_TRUE(Has(run.err, "ERROR: The job was not queued for lab1")) << run.err;
    EXPECT_TRUE(box().JobFiles("lab1", 'D').empty()) << copies;
  }
}

// The same backend behind a private cupsd.
class CupsBackendTest : public BackendTest {
 protected:
  // The base SetUp runs first, so the printer list and emulator exist before cupsd starts. A
  // non-empty reason from Start skips the test instead of failing it.
  void SetUp() override {
    BackendTest::SetUp();
    cupsd_ = std::make_unique<PrivateCupsd>(box().root() + "/cups", box().app(), suite_.Environment());
    const std::string whyNot = cupsd_->Start();
    if (!whyNot.empty()) GTEST_SKIP() << "no private CUPS daemon: " << whyNot;
  }
  // Releases the private daemon in TearDown, before the fixture's members, suite_ among them, are
  // destroyed.
  void TearDown() override { cupsd_.reset(); }

  // A raw queue whose device is the suite's queue of that name.
  void AddQueue(const std::string& queue) {
    // lpadmin gets no PPD or model, so the queue is raw. -E enables the queue and makes it accept
    // jobs.
    const RunResult added = cupsd_->Client({"lpadmin", "-p", queue, "-v", "vprint:/" + queue, "-E"});
    ASSERT_EQ(added.status, 0) << added.err;
  }
  RunResult Print(const std::string& queue, const std::string& file, const std::string& user = "ann",
                  const std::string& title = "") {
    std::vector<std::string> argv{"lp", "-d", queue, "-U", user};
    // -t is passed only for a non-empty title, so otherwise CUPS picks the job title itself.
    if (!title.empty()) argv.insert(argv.end(), {"-t", title});
    argv.push_back(file);
    return cupsd_->Client(argv);
  }

  std::unique_ptr<PrivateCupsd> cupsd_;
};

TEST_F(CupsBackendTest, DocumentReachesThePrinterByteForByte) {
  AddQueue("lab1");
  // The literal is split because "\x1bE" would be read as one hex escape, E being a hex digit. The
  // document is 2 + 64 × 256 = 16386 bytes and holds every byte value.
  std::string document =
      "\x1b"
      "E";
  for (int round = 0; round < 64; ++round)
    for (int byte = 0; byte < 256; ++byte) document += static_cast<char>(byte);
  WriteFile(box().root() + "/doc.pcl", document);
  const RunResult printed = Print("lab1", box().root() + "/doc.pcl");
  ASSERT_EQ(printed.status, 0) << printed.err;
  // The raw queue must pass the bytes through unchanged.
  ASSERT_TRUE(Received(1)) << cupsd_->ErrorLog();
  EXPECT_EQ(suite_.ReceivedJobs()[0], document);
}

// The CUPS job id from lp's "request id is lab1-3 (1 file(s))".
std::string RequestId(const std::string& lpOutput) {
  // For "request id is lab1-3 (1 file(s))", start points at 'l' and the next space ends the id,
  // giving "lab1-3"; output without the prefix gives "".
  const std::string prefix = "request id is ";
  const size_t at = lpOutput.find(prefix);
  if (at == std::string::npos) return "";
  const size_t start = at + prefix.size();
  // If no space follows the id, the length npos - start runs past the end, and substr takes the
  // rest of the string.
  return lpOutput.substr(start, lpOutput.find(' ', start) - start);
}

// Checks an ordering rule at every poll: the job is either still listed by CUPS or already at the
// printer. A gap between the two would fail the EXPECT inside the lambda.
TEST_F(CupsBackendTest, LpstatShowsTheJobUntilThePrinterHasIt) {
  AddQueue("lab1");
  WriteFile(box().root() + "/doc.ps", "%!PS\nshowpage\n");
  const RunResult printed = Print("lab1", box().root() + "/doc.ps");
  ASSERT_EQ(printed.status, 0) << printed.err;
  const std::string id = RequestId(printed.out);
  ASSERT_FALSE(id.empty()) << printed.out;
  // Each time CUPS no longer lists the job, the printer must have it already.
  int listed = 0;
  const bool received = WaitFor(
      [&] {
        // The trailing space stops "lab1-3" from matching "lab1-30".
        const bool shown = Has(cupsd_->Client({"lpstat", "-o", "lab1"}).out, id + " ");
        const bool has = !suite_.ReceivedJobs().empty();
        if (shown) ++listed;
        EXPECT_TRUE(shown || has) << "CUPS let the job go before the printer had it";
        return has && !shown;
      },
      std::chrono::seconds(40));
  ASSERT_TRUE(received) << cupsd_->ErrorLog();
  // At least one poll must have caught the job listed; this relies on the emulator's busy answers
  // delaying delivery.
  EXPECT_GT(listed, 0);
  EXPECT_TRUE(WaitFor([&] {
    return Has(cupsd_->Client({"lpstat", "-W", "completed", "-o", "lab1"}).out, id);
  })) << "the CUPS job is completed: "
      << cupsd_->ErrorLog();
  EXPECT_EQ(suite_.ReceivedJobs()[0], "%!PS\nshowpage\n");
}

// Cancelling through CUPS has the backend remove its own job from the suite's spool. QueuedJob
// first ensures the job is in that spool before cancel runs.
TEST_F(CupsBackendTest, CancelOfAWaitingJobRemovesItFromTheSuitesSpool) {
  AddQueue("quiet");
  WriteFile(box().root() + "/memo.txt", "memo\n");
  const RunResult printed = Print("quiet", box().root() + "/memo.txt");
  ASSERT_EQ(printed.status, 0) << printed.err;
  const std::string id = RequestId(printed.out);
  const auto [data, control] = QueuedJob("quiet");
  ASSERT_FALSE(data.empty()) << cupsd_->ErrorLog();
  EXPECT_TRUE(Has(cupsd_->Client({"lpstat", "-o", "quiet"}).out, id + " "));
  const RunResult cancelled = cupsd_->Client({"cancel", id});
  ASSERT_EQ(cancelled.status, 0) << cancelled.err;
  EXPECT_TRUE(WaitFor([&] {
    return box().JobFiles("quiet", 'C').empty() && box().JobFiles("quiet", 'D').empty();
  })) << cupsd_->ErrorLog();
  EXPECT_FALSE(Has(cupsd_->Client({"lpstat", "-o", "quiet"}).out, id + " "));
}

TEST_F(CupsBackendTest, OwnerAndTitleComeFromCups) {
  AddQueue("quiet");
  WriteFile(box().root() + "/report.txt", "report\n");
  const RunResult printed = Print("quiet", box().root() + "/report.txt", "bob", "Quarterly report");
  ASSERT_EQ(printed.status, 0) << printed.err;
  const auto [data, control] = QueuedJob("quiet");
  ASSERT_FALSE(data.empty()) << cupsd_->ErrorLog();
  // The title's space becomes '_' in the data file name.
  EXPECT_EQ(data.substr(data.find('.')), ".Quarterly_report");
  // Control file layout: address, network kind, data file name, owner, then the title with its
  // space written as %20.
  EXPECT_EQ(control, std::string(kSilentAddress) + " LOCAL_NET " + data + " bob Quarterly%20report");
  EXPECT_EQ(ReadFile(box().spoolDir("quiet") + "/" + data), "report\n");
}

TEST_F(CupsBackendTest, StoredSettingsOfTheQueueApply) {
  // The administrator stores the queue's settings through settings mode.
  RunOptions options = box().Options(box().userDir());
  // The fixture's menu programs come first on PATH, ahead of the system's.
  options.env["PATH"] = FixturePath("menu/bin") + ":" + std::getenv("PATH");
  // Keystrokes replayed on the front end's standard input in settings mode; their effect is
  // checked only through the features asserted below.
  options.input = "2 2\n6\n1\ns\n8 2\n9\n5 1\ns\ns\n";
  ASSERT_EQ(box().RunFrontEnd({"-gs" + box().app() + "/ppd/menus.ppd"}, options).status, 0);
  // The settings file is named after the queue it applies to.
  test::Run({"cp", box().userDir() + "/.settings", box().app() + "/settings/menus"});
  AddQueue("menus");
  const std::string postscript =
      "%!PS\n/Courier findfont 12 scalefont setfont 72 700 moveto (doc) show showpage\n";
  WriteFile(box().root() + "/doc.ps", postscript);
  ASSERT_EQ(Print("menus", box().root() + "/doc.ps").status, 0);
  ASSERT_TRUE(Received(1)) << cupsd_->ErrorLog();
  const std::string job = suite_.ReceivedJobs()[0];
  // The stored settings are applied as PPD feature code inserted into the job, while the original
  // PostScript stays intact (checked below).
  EXPECT_TRUE(Has(job, "%%BeginFeature: *Duplex DuplexNoTumble\n")) << job;
  EXPECT_TRUE(Has(job, "%%BeginFeature: *Staple Corner\n")) << job;
  EXPECT_TRUE(Has(job, postscript));
}

// Status 4 makes CUPS stop the queue: lpstat shows it disabled with the backend's message, and
// nothing reaches the printer.
TEST_F(CupsBackendTest, QueueMissingFromThePrinterListStopsTheCupsQueue) {
  AddQueue("ghost");
  WriteFile(box().root() + "/doc.txt", "text\n");
  ASSERT_EQ(Print("ghost", box().root() + "/doc.txt").status, 0);
  const std::string message = "The queue ghost is not in the printer list";
  ASSERT_TRUE(WaitFor([&] { return Has(cupsd_->ErrorLog(), "Backend returned status 4"); }))
      << cupsd_->ErrorLog();
  EXPECT_TRUE(Has(cupsd_->ErrorLog(), message)) << cupsd_->ErrorLog();
  const RunResult state = cupsd_->Client({"lpstat", "-p", "ghost"});
  EXPECT_TRUE(Has(state.out, "disabled")) << state.out;
  EXPECT_TRUE(Has(state.out, message)) << state.out;
  EXPECT_TRUE(suite_.ReceivedJobs().empty());
}

// A user's own CUPS job lies in the suite's spool as the print service's
// files; the user's vprm removes it through the serving daemon, and CUPS
// lets the job go. Another user's vprm cannot.
TEST_F(CupsBackendTest, UsersVprmRemovesTheirOwnCupsJob) {
  AddQueue("quiet");
  // vprm is copied from the build into the app directory with mode 0755, so the users switched to
  // below can run it.
  WriteFile(box().app() + "/vprm", ReadFile(BinPath("vprm")), 0755);
  // As installed: a sticky spool directory and the root daemon serving.
  chmod(box().spoolDir("quiet").c_str(), 01777);
  RunOptions rootOptions;
  for (const auto& [name, value] : suite_.Environment()) rootOptions.env[name] = value;
  ASSERT_EQ(test::Run({box().app() + "/VPrintD"}, rootOptions).status, 0);
  ASSERT_TRUE(WaitFor([&] { return FileExists(box().sysroot() + "/var/spool/Vantra/.VPrintD.sock"); }));
  WriteFile(box().root() + "/memo.txt", "memo\n");
  const RunResult printed = Print("quiet", box().root() + "/memo.txt", "nobody");
  ASSERT_EQ(printed.status, 0) << printed.err;
  const std::string id = RequestId(printed.out);
  const auto [data, control] = QueuedJob("quiet");
  ASSERT_FALSE(data.empty()) << cupsd_->ErrorLog();
  const std::string job = data.substr(1);
  RunOptions options;
  for (const auto& [name, value] : suite_.Environment()) options.env[name] = value;
  options.cwd = "/";
  // Runs vprm with the given user's real and effective uid, group nogroup and no supplementary
  // groups.
  auto vprmAs = [&](const std::string& user) {
    return test::Run({"setpriv", "--reuid=" + user, "--regid=nogroup", "--clear-groups",
                      box().app() + "/vprm", "quiet", job},
                     options);
  };
  // The daemon user does not own the job, so vprm refuses it with status 1 and the control file
  // stays.
  const RunResult foreign = vprmAs("daemon");
  EXPECT_EQ(foreign.status, 1);
  EXPECT_EQ(foreign.err, "Error: " + job + ": not your job; jobs may be removed by their owner or by root\n");
  EXPECT_FALSE(box().JobFiles("quiet", 'C').empty());

  // The CUPS job was submitted as nobody, so nobody counts as its owner in the suite's spool.
  const RunResult own = vprmAs("nobody");
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_TRUE(Has(own.out, "removed " + job + "\n")) << own.out;
  EXPECT_TRUE(box().JobFiles("quiet", 'C').empty());
  EXPECT_TRUE(box().JobFiles("quiet", 'D').empty());
  // Removing the suite job lets the waiting backend end, and CUPS then drops the job from its
  // list.
  EXPECT_TRUE(WaitFor([&] {
    return !Has(cupsd_->Client({"lpstat", "-o", "quiet"}).out, id + " ");
  })) << cupsd_->ErrorLog();
  EXPECT_TRUE(Has(ReadFile(box().spoolDir("quiet") + "/.history"), "removed by nobody"));
  // The backend ends the CUPS job as cancelled, saying who removed it.
  EXPECT_TRUE(Has(cupsd_->ErrorLog(), "(removed by nobody)")) << cupsd_->ErrorLog();
}

}  // namespace
}  // namespace vprint::test
