// Reading and writing "./.multiprint", the state that a filter-mode request
// carries from one front-end run to the next. The file lives in the
// spooler's own spool directory and is written only by the front end; a
// file that does not belong to the current request, or is incomplete, is
// dropped and the request starts anew.
#include "driver/multiprint.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/cmdrun.hpp"
#include "common/files.hpp"
#include "common/textfile.hpp"
#include "common/vprintbase.hpp"
#include "driver/jobwriter.hpp"
#include "driver/runstate.hpp"
#include "spool/printers.hpp"
#include "spool/request.hpp"

namespace vprint {

namespace {

PoolStr pSavedName;  // owns job_params.pName taken from the state file
PoolStr pSavedFont;  // owns TextJobParams.pFont taken from the state file

// A text value of the state file ends at its line end: cut any line end that
// the value holds so the following lines keep their places.
std::string OneLine(const char* text) {
  if (text == nullptr) return "";
  return std::string(text, std::strcspn(text, "\r\n"));
}

// The state file's numbers are integers: an optional sign and the digits
// that follow, so "18.000000" reads as 18.
long ReadNumber(const std::string& text) {
  return std::strtol(text.c_str(), nullptr, 10);
}

std::vector<std::string> SplitLines(std::string_view content) {
  std::vector<std::string> lines;
  while (!content.empty()) {
    const size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    content.remove_prefix(end + 1);
  }
  return lines;
}

void DropStateFile() {
  SysCmd(kCmdRm, kCmdQuiet, "%s", kMultiPrintPath);
}

bool BelongsToRequest(const std::vector<std::string>& lines) {
  const char* controlFile = Request().pControlFile.get();
  if (lines.size() < static_cast<size_t>(kMultiPrintValueCnt)) return false;
  if (controlFile == nullptr || lines[0] != controlFile) return false;
  return ReadNumber(lines[1]) >= 1 && !lines[2].empty() && !lines[3].empty();
}

void TakeState(const std::vector<std::string>& v) {
  JobWriterState& writer = JobWriter();
  FrontEndState& state = FrontEnd();
  state.PrintCnt = static_cast<int32_t>(ReadNumber(v[1]));
  state.pDFile.reset(SaveStr("%s", v[2].c_str()));
  state.pCFile.reset(SaveStr("%s", v[3].c_str()));
  state.flPrintToFile = ReadNumber(v[5]) != 0;
  Printer().flUseGui = ReadNumber(v[6]) != 0;
  state.flCancel = ReadNumber(v[7]) != 0;
  pSavedName.reset(v[8].empty() ? nullptr : SaveStr("%s", v[8].c_str()));
  writer.job_params.pName = pSavedName.get();
  writer.job_params.Type = static_cast<DocumentType>(ReadNumber(v[9]));  // line 10 is the value kept
  writer.job_params.NumCopies = static_cast<int32_t>(ReadNumber(v[10]));
  writer.job_params.Orientation = static_cast<int32_t>(ReadNumber(v[11]));
  writer.TextJobParams.Width = static_cast<double>(ReadNumber(v[12]));
  writer.TextJobParams.Height = static_cast<double>(ReadNumber(v[13]));
  writer.TextJobParams.LeftMargin = static_cast<float>(ReadNumber(v[14]));
  writer.TextJobParams.TopMargin = static_cast<float>(ReadNumber(v[15]));
  writer.TextJobParams.BottomMargin = static_cast<float>(ReadNumber(v[16]));
  writer.TextJobParams.RightMargin = static_cast<float>(ReadNumber(v[17]));
  writer.TextJobParams.Orientation = static_cast<int32_t>(ReadNumber(v[18]));
  writer.TextJobParams.Rotation = static_cast<int32_t>(ReadNumber(v[19]));
  pSavedFont.reset(v[20].empty() ? nullptr : SaveStr("%s", v[20].c_str()));
  writer.TextJobParams.pFont = pSavedFont.get();
  writer.TextJobParams.FontSize = static_cast<double>(ReadNumber(v[21]));
  writer.TextJobParams.Leading = static_cast<double>(ReadNumber(v[22]));
  writer.TextJobParams.TabSize = static_cast<int32_t>(ReadNumber(v[23]));
}

}  // namespace

bool WriteMultiPrint() {
  JobWriterState& writer = JobWriter();
  FILE* file = std::fopen(kMultiPrintPath, "w");
  if (file == nullptr) return false;
  const FrontEndState& state = FrontEnd();
  const TextLayout& text = writer.TextJobParams;
  const int type = static_cast<int>(writer.job_params.Type);
  std::fprintf(file, "%s\n%i\n", OneLine(Request().pControlFile.get()).c_str(), state.PrintCnt);
  std::fprintf(file, "%s\n%s\n", OneLine(state.pPrintFile.get()).c_str(),
               OneLine(state.pCFile.get()).c_str());
  std::fprintf(file, "%i\n%i\n%i\n%i\n", type, state.flPrintToFile, Printer().flUseGui, state.flCancel);
  std::fprintf(file, "%s\n%i\n%i\n%i\n", OneLine(writer.job_params.pName).c_str(), type,
               writer.job_params.NumCopies, writer.job_params.Orientation);
  std::fprintf(file, "%d\n%d\n", static_cast<int>(text.Width), static_cast<int>(text.Height));
  std::fprintf(file, "%f\n%f\n%f\n%f\n", text.LeftMargin, text.TopMargin, text.BottomMargin,
               text.RightMargin);
  std::fprintf(file, "%i\n%i\n%s\n", text.Orientation, text.Rotation, OneLine(text.pFont).c_str());
  std::fprintf(file, "%d\n%d\n%i\n", static_cast<int>(text.FontSize), static_cast<int>(text.Leading),
               text.TabSize);
  const bool written = std::fflush(file) == 0 && !std::ferror(file);
  return std::fclose(file) == 0 && written;
}

void GenMultiPrint() {
  ++FrontEnd().PrintCnt;
  if (!WriteMultiPrint()) {
    std::fputs(kMsgCantOpenMultiprint, stderr);
    std::exit(0);
  }
}

bool ReadMultiPrint() {
  FrontEndState& state = FrontEnd();
  if (!GetFileContent(kMultiPrintPath, nullptr)) return false;
  const std::string_view content(LineBuf);
  if (content.find('\n') == std::string_view::npos) {
    state.PrintCnt = 1;
    return false;
  }
  const std::vector<std::string> lines = SplitLines(content);
  if (!BelongsToRequest(lines)) {
    DropStateFile();
    state.PrintCnt = 1;
    return false;
  }
  TakeState(lines);
  return true;
}

}  // namespace vprint
