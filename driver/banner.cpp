// Banner pages. The user, file, title and host texts come from the request
// and are set inside PostScript strings, written so that no byte of them can
// end a string early and add code to the job (driver/psquote.hpp).
#include "driver/banner.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/paths.hpp"
#include "common/vprintbase.hpp"
#include "driver/jobwriter.hpp"
#include "driver/modelname.hpp"
#include "driver/psquote.hpp"
#include "spool/printers.hpp"
#include "spool/request.hpp"

namespace vprint {

namespace {

constexpr char kBannerProlog[] =
    "%!PS-Adobe-3.0\r\n/inch { 72 mul } def\r\n"
    "/pt { inch exch inch exch } def\r\n"
    "/sf { findfont exch scalefont setfont } def\r\n"
    "/tl { pt moveto show } def\r\n"
    "/dln { pt lineto } def\r\n"
    "/drawbox {setlinewidth pt moveto dln dln dln dln closepath stroke } def\r\n"
    "0.5 7.75 0.5 8.5 8 8.5 8 7.75 0.5 7.75 3 drawbox\r\n20 /Times-Italic sf \r\n";
constexpr char kBannerModel[] = "0 0 0 setrgbcolor\r\n36.5 /Times-Italic sf \r\n(%s) 0.61 8 tl\r\n";
constexpr char kBannerEnd[] = "showpage\r\n";
constexpr char kPrinterModelLine[] = "PrinterModel = %s\n";
constexpr int kFirstLineInches = 7;
constexpr size_t kStampSize = 39;  // date and time buffers

// One labelled line at the next position down the page.
void BannerLine(const char* format, const char* value, int& inches) {
  std::fprintf(JobWriter().pPrintOut, format, PsStringText(value).c_str(), inches);
  --inches;
}

bool BannerAllowed() {
  if (!Printer().flBannerPage) return false;
  const char* model = PrinterModel();
  return JobWriter().job_params.Type == DocumentType::Postscript ||
         (model != nullptr && std::strcmp(model, kBannerAnyTypeModel) == 0);
}

}  // namespace

void WriteBannerPage(std::time_t now) {
  JobWriterState& writer = JobWriter();
  char date[kStampSize];
  char time[kStampSize];
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%D", &local);
  std::strftime(time, sizeof time, "%T", &local);
  const RequestState& request = Request();
  const char* jobName = request.pJobName.get();
  std::fputs(kBannerProlog, writer.pPrintOut);
  std::fprintf(writer.pPrintOut, kBannerModel, PsStringText(PrinterModel()).c_str());
  int inches = kFirstLineInches;
  BannerLine(kMsgBannerUser, writer.pPerson, inches);
  BannerLine(kMsgBannerFile, jobName != nullptr ? StripPath(jobName) : "", inches);
  if (request.pJobTitle && request.pJobTitle.get()[0] != '\0')
    BannerLine(kMsgBannerTitle, request.pJobTitle.get(), inches);
  BannerLine(kMsgBannerHost, request.pHostName.get(), inches);
  BannerLine(kMsgBannerDate, date, inches);
  BannerLine(kMsgBannerTime, time, inches);
  std::fputs(kBannerEnd, writer.pPrintOut);
}

void GenBanner() {
  const char* model = PrinterModel();
  std::printf(kPrinterModelLine, model != nullptr ? model : "");
  std::fflush(stdout);
  if (!BannerAllowed() || JobWriter().pPrintOut == nullptr) return;
  WriteBannerPage(std::time(nullptr));
}

}  // namespace vprint
