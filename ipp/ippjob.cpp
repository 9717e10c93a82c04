#include "ipp/ippjob.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "ipp/appstate.hpp"
#include "ipp/choices.hpp"
#include "ipp/followedjobs.hpp"
#include "ipp/jobsettings.hpp"
#include "ipp/rasterps.hpp"
#include "ipp/submit.hpp"
#include "ipp/suitejob.hpp"
#include "spool/controlclient.hpp"

namespace vprint {

namespace {

constexpr auto kFollowInterval = std::chrono::milliseconds(100);
// How long a job gone from the queue may go without its history line
// before it counts as lost: the daemon writes the line right after it
// takes the job out.
constexpr int kUnrecordedPolls = 50;

// A job's private folder: the document as the account may read it, and the
// settings of its choices. Removed with everything in it when the job has
// been handed over.
class WorkDir {
 public:
  explicit WorkDir(pappl_job_t* job) {
    const AppState& app = App();
    path_ = app.stateDir + "/work/" + std::to_string(papplPrinterGetID(papplJobGetPrinter(job))) + "-" +
            std::to_string(papplJobGetID(job));
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    ok_ = mkdir(path_.c_str(), 0700) == 0 &&
          (!app.account.drop || chown(path_.c_str(), app.account.uid, app.account.gid) == 0);
  }
  ~WorkDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  bool ok() const { return ok_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool ok_ = false;
};

// Gives a file of the work folder to the account.
bool GiveToAccount(const std::string& path) {
  const ProcessAccount& account = App().account;
  return !account.drop || chown(path.c_str(), account.uid, account.gid) == 0;
}

bool CopyForAccount(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = out >= 0;
  char buffer[65536];
  while (ok) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      done += w > 0 ? w : 0;
    }
  }
  close(in);
  if (out >= 0 && close(out) != 0) ok = false;
  return ok && GiveToAccount(to);
}

std::string SidesKeyword(pappl_sides_t sides) {
  switch (sides) {
    case PAPPL_SIDES_TWO_SIDED_LONG_EDGE:
      return "two-sided-long-edge";
    case PAPPL_SIDES_TWO_SIDED_SHORT_EDGE:
      return "two-sided-short-edge";
    case PAPPL_SIDES_ONE_SIDED:
      return "one-sided";
    default:
      return "";
  }
}

JobRequest RequestOf(const pappl_pr_options_t* options) {
  JobRequest request;
  if (options == nullptr) return request;
  request.media = options->media.size_name;
  request.source = options->media.source;
  request.sides = SidesKeyword(options->sides);
  request.outputBin = options->output_bin;
  request.colorGiven = options->print_color_mode != PAPPL_COLOR_MODE_AUTO;
  request.color = options->print_color_mode == PAPPL_COLOR_MODE_COLOR;
  request.xdpi = options->printer_resolution[0];
  request.ydpi = options->printer_resolution[1];
  request.staple = (options->finishings & PAPPL_FINISHINGS_STAPLE) != 0;
  request.punch = (options->finishings & PAPPL_FINISHINGS_PUNCH) != 0;
  return request;
}

// A word no other job of this run or an earlier one takes: the queued job's
// name is "<n>.<base>" with it.
std::string UniqueJobBase(pappl_job_t* job) {
  static std::mutex lock;
  static std::mt19937 random(std::random_device{}());
  std::lock_guard<std::mutex> hold(lock);
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(random()));
  return "ipp" + std::to_string(papplJobGetID(job)) + "-" + tag;
}

// Takes the job out of the suite's queue as vprm does: through the daemon,
// which ends a sender that has it and records the removal, or, with no
// daemon serving, by removing the control file first, then the data file.
void RemoveSuiteJob(const IppQueue& queue, const std::string& jobName) {
  const ControlAnswer answer = RemoveJobThroughDaemon(queue.queue, jobName);
  if (answer.result != ControlResult::kNoDaemon) return;
  unlink((queue.spoolDir + "/C" + jobName).c_str());
  unlink((queue.spoolDir + "/D" + jobName).c_str());
}

// Follows the queued job until it leaves the queue or the IPP job is
// canceled; true when the printer took it.
bool FollowUntilEnd(pappl_job_t* job, const IppQueue& queue, const std::string& jobName,
                    const timespec& queuedAt) {
  std::string shown;
  int unrecorded = 0;
  papplJobSetReasons(job, PAPPL_JREASON_QUEUED_IN_DEVICE, PAPPL_JREASON_NONE);
  for (;;) {
    if (papplJobIsCanceled(job)) {
      RemoveSuiteJob(queue, jobName);
      papplJobSetMessage(job, "removed %s from the queue %s", jobName.c_str(), queue.queue.c_str());
      return false;
    }
    const SuiteJobView view = LookAtSuiteJob(queue.spoolDir, jobName, queuedAt);
    if (view.message != shown) {
      papplJobSetMessage(job, "%s", view.message.c_str());
      shown = view.message;
    }
    FollowHeld(job, view.state == SuiteJobState::Held);
    switch (view.state) {
      case SuiteJobState::Queued:
      case SuiteJobState::Held:
        break;
      case SuiteJobState::Sending:
        papplJobSetReasons(job, PAPPL_JREASON_JOB_PRINTING, PAPPL_JREASON_QUEUED_IN_DEVICE);
        break;
      case SuiteJobState::Delivered:
        papplJobSetReasons(job, PAPPL_JREASON_NONE,
                           PAPPL_JREASON_JOB_PRINTING | PAPPL_JREASON_QUEUED_IN_DEVICE);
        return true;
      case SuiteJobState::Unrecorded:
        if (++unrecorded < kUnrecordedPolls) break;
        // Left the queue with no outcome recorded (a daemon that keeps no
        // history): said as it is.
        papplJobSetMessage(job, "the job %s left the queue; no outcome was recorded", jobName.c_str());
        papplJobSetReasons(job, PAPPL_JREASON_JOB_COMPLETED_WITH_WARNINGS,
                           PAPPL_JREASON_JOB_PRINTING | PAPPL_JREASON_QUEUED_IN_DEVICE);
        return true;
      case SuiteJobState::Failed:
        papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM,
                           PAPPL_JREASON_JOB_PRINTING | PAPPL_JREASON_QUEUED_IN_DEVICE);
        return false;
    }
    std::this_thread::sleep_for(kFollowInterval);
  }
}

// Follows the queued job as FollowUntilEnd does, known meanwhile as a job
// in the suite's queue so that a release of the IPP job reaches the
// suite's hold.
bool FollowSuiteJob(pappl_job_t* job, const IppQueue& queue, const std::string& jobName,
                    const timespec& queuedAt) {
  FollowStarted(job, queue.queue, jobName);
  const bool delivered = FollowUntilEnd(job, queue, jobName, queuedAt);
  FollowEnded(job);
  return delivered;
}

// Queues document (a file of work, or one the account cannot read yet) for
// the job's printer with the job's choices, then follows it.
bool QueueDocument(pappl_job_t* job, const pappl_pr_options_t* options, const std::string& document,
                   WorkDir& work) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  IppQueue queue;
  std::shared_ptr<const Capabilities> caps;
  if (!QueueOf(papplPrinterGetName(printer), queue, caps) || caps == nullptr) {
    papplJobSetMessage(job, "the queue %s is no longer in the printer list", papplPrinterGetName(printer));
    return false;
  }
  if (!work.ok()) {
    papplJobSetMessage(job, "cannot make the job's work folder: %s", std::strerror(errno));
    return false;
  }
  std::string readable = document;
  if (document.rfind(work / "", 0) != 0) {
    readable = work / "document";
    if (!CopyForAccount(document, readable)) {
      papplJobSetMessage(job, "cannot copy the document for the front end: %s", std::strerror(errno));
      return false;
    }
  }
  const AppState& app = App();
  SubmitRequest request;
  request.program = app.program;
  request.appDir = app.appDir;
  request.queue = queue.queue;
  request.spoolDir = queue.spoolDir;
  request.document = readable;
  request.tempDir = work.path();
  request.jobBase = UniqueJobBase(job);
  request.copies = options != nullptr && options->copies > 0 ? options->copies : 1;
  const std::vector<PpdChoice> choices = ChoicesFor(*caps, RequestOf(options));
  std::string error;
  const JobSettingsPlace place{app.program, app.appDir, app.stateDir + "/work", work / "settings"};
  if (!WriteJobSettingsFile(place, queue, choices, app.account, error)) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "No settings: %s", error.c_str());
    papplJobSetMessage(job, "cannot apply the job's choices: %s", MessageText(error).c_str());
    return false;
  }
  request.settings = work / "settings";
  papplJobSetMessage(job, "handing the document to the queue %s", queue.queue.c_str());
  // The clock file change times come from, so this job's own history line
  // is never older than this mark.
  timespec queuedAt{};
  clock_gettime(CLOCK_REALTIME_COARSE, &queuedAt);
  const SubmitResult result = SubmitDocument(request, app.account);
  if (!result.queued) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Not queued: %s", result.message.c_str());
    papplJobSetMessage(job, "%s", MessageText(result.message).c_str());
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    return false;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Queued for %s as %s", queue.queue.c_str(), result.jobName.c_str());
  return FollowSuiteJob(job, queue, result.jobName, queuedAt);
}

bool ColorPrinter(pappl_job_t* job) {
  IppQueue queue;
  std::shared_ptr<const Capabilities> caps;
  return QueueOf(papplPrinterGetName(papplJobGetPrinter(job)), queue, caps) && caps != nullptr && caps->color;
}

int LanguageLevel(pappl_job_t* job) {
  IppQueue queue;
  std::shared_ptr<const Capabilities> caps;
  return QueueOf(papplPrinterGetName(papplJobGetPrinter(job)), queue, caps) && caps != nullptr
             ? caps->languageLevel
             : 2;
}

// The raster document of one job while its pages arrive.
struct RasterJob {
  explicit RasterJob(pappl_job_t* job) : work(job) {}
  WorkDir work;
  RasterPostScript ps;
  std::string path;
};

RasterJob* RasterOf(pappl_job_t* job) {
  return static_cast<RasterJob*>(papplJobGetData(job));
}

bool RasterColorOf(const cups_page_header2_t& header, RasterColor& color) {
  if (header.cupsBitsPerPixel == 1 && header.cupsBitsPerColor == 1) {
    color = RasterColor::Black1;
  } else if (header.cupsBitsPerPixel == 8 && header.cupsBitsPerColor == 8) {
    color = header.cupsColorSpace == CUPS_CSPACE_K ? RasterColor::Black8 : RasterColor::Gray8;
  } else if (header.cupsBitsPerPixel == 24 && header.cupsBitsPerColor == 8 &&
             (header.cupsColorSpace == CUPS_CSPACE_SRGB || header.cupsColorSpace == CUPS_CSPACE_RGB ||
              header.cupsColorSpace == CUPS_CSPACE_ADOBERGB)) {
    color = RasterColor::Rgb24;
  } else {
    return false;
  }
  return true;
}

// The job's document as the server spooled it, "" when it has none.
std::string SpooledDocument(pappl_job_t* job) {
  const char* name = papplJobGetFilename(job);
  return name != nullptr ? name : "";
}

}  // namespace

bool PrintQueueDocument(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*) {
  WorkDir work(job);
  const std::string document = SpooledDocument(job);
  return !document.empty() && QueueDocument(job, options, document, work);
}

bool FilterQueueDocument(pappl_job_t* job, pappl_device_t*, void*) {
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 0, ColorPrinter(job));
  WorkDir work(job);
  const std::string document = SpooledDocument(job);
  const bool queued = !document.empty() && QueueDocument(job, options, document, work);
  papplJobDeletePrintOptions(options);
  return queued;
}

bool StartRasterJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  auto raster = std::make_unique<RasterJob>(job);
  raster->path = raster->work / "document.ps";
  if (!raster->work.ok() || !raster->ps.Open(raster->path, LanguageLevel(job))) {
    papplJobSetMessage(job, "cannot write the pages: %s", std::strerror(errno));
    return false;
  }
  papplJobSetData(job, raster.release());
  return true;
}

bool StartRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
  RasterJob* raster = RasterOf(job);
  if (raster == nullptr) return false;
  const cups_page_header2_t& header = options->header;
  RasterPage page;
  page.width = header.cupsWidth;
  page.height = header.cupsHeight;
  page.pageWidth = header.cupsPageSize[0] > 0 ? header.cupsPageSize[0] : header.PageSize[0];
  page.pageHeight = header.cupsPageSize[1] > 0 ? header.cupsPageSize[1] : header.PageSize[1];
  if (!RasterColorOf(header, page.color)) {
    papplJobSetMessage(job, "raster pages of %u bits per pixel cannot be printed", header.cupsBitsPerPixel);
    return false;
  }
  return raster->ps.StartPage(page);
}

bool WriteRasterLine(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned,
                     const unsigned char* line) {
  RasterJob* raster = RasterOf(job);
  return raster != nullptr && raster->ps.WriteLine(line);
}

bool EndRasterPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned) {
  RasterJob* raster = RasterOf(job);
  return raster != nullptr && raster->ps.EndPage();
}

bool EndRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*) {
  std::unique_ptr<RasterJob> raster(RasterOf(job));
  papplJobSetData(job, nullptr);
  if (raster == nullptr) return false;
  if (!raster->ps.Close() || !GiveToAccount(raster->path)) {
    papplJobSetMessage(job, "cannot write the pages: %s", std::strerror(errno));
    return false;
  }
  return QueueDocument(job, options, raster->path, raster->work);
}

}  // namespace vprint
