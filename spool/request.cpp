// Request data from the print spoolers: the interface script's environment
// and, in filter mode, the line printer spooler's "./lock" and control file.
// The environment comes from the print service and is taken as it is; of
// the control file, which whoever submitted the job may have written, only
// names (made harmless) and counts are taken.
#include "spool/request.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "common/errors.hpp"
#include "common/paths.hpp"
#include "common/vprintbase.hpp"
#include "spool/printers.hpp"

namespace vprint {

namespace {

RequestState gRequest;  // the request of this process

constexpr std::string_view kLineEnds = "\r\n";

// Control file commands of the line printer spooler that the front end uses.
enum class LpdCommand : char {
  kCopies = '#',
  kHost = 'H',
  kJobName = 'J',
  kUser = 'P',
  kDataFile = 'f',
};

PoolStr PoolCopy(std::string_view text) {
  PoolStr copy(static_cast<char*>(GetMem(static_cast<int32_t>(text.size() + 1))));
  if (!copy) SysError("Unable to allocate memory");
  std::memcpy(copy.get(), text.data(), text.size());
  return copy;
}

std::string_view UpToLineEnd(std::string_view text) {
  return text.substr(0, text.find_first_of(kLineEnds));
}

// "host!user": the host up to the first "!" and the user after it; a
// carriage return or line feed ends either part.
void TakeUserName(const char* value) {
  if (!value) return;
  std::string_view text(value);
  size_t bang = text.find('!');
  size_t lineEnd = text.find_first_of(kLineEnds);
  if (bang == std::string_view::npos || (lineEnd != std::string_view::npos && lineEnd < bang)) {
    gRequest.pHostName = PoolCopy(UpToLineEnd(text));
    return;
  }
  gRequest.pHostName = PoolCopy(text.substr(0, bang));
  gRequest.pPerson = PoolCopy(UpToLineEnd(text.substr(bang + 1)));
}

[[noreturn]] void FailWith(int status, const char* message) {
  std::fputs(message, stderr);
  std::exit(status);
}

// The second line of "./lock": the name of the job's control file.
std::string ControlFileFromLock() {
  std::ifstream lock(kLockFilePath);
  if (!lock) FailWith(1, kMsgCantOpenLock);
  std::string first, second;
  if (!std::getline(lock, first) || !std::getline(lock, second)) FailWith(0, kMsgNoFilenameInLock);
  return std::string(UpToLineEnd(second));
}

// A name from the control file with every control character made "_", so
// it can neither end a line nor act on a terminal where it is shown.
std::string HarmlessName(std::string_view operand) {
  std::string name(operand);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  return name;
}

void TakeFirst(PoolStr& field, std::string_view operand) {
  if (!field) field = PoolCopy(HarmlessName(operand));
}

void ApplyLpdLine(std::string_view line) {
  if (line.empty()) return;
  std::string_view operand = line.substr(1);
  switch (static_cast<LpdCommand>(line[0])) {
    case LpdCommand::kCopies:
      gRequest.CopyCnt = std::atoi(std::string(operand).c_str());
      gRequest.flLpdCopyCnt = 1;
      break;
    case LpdCommand::kHost:
      TakeFirst(gRequest.pHostName, operand);
      break;
    case LpdCommand::kJobName:
      TakeFirst(gRequest.pJobName, operand);
      break;
    case LpdCommand::kUser:
      TakeFirst(gRequest.pPerson, operand);
      break;
    case LpdCommand::kDataFile:  // lpd hands the document itself to the filter
      ++gRequest.LpdDocumentCnt;
      break;
    default:  // every other command is of no use to the front end
      break;
  }
}

}  // namespace

RequestState& Request() {
  return gRequest;
}

void ResetRequestState() {
  gRequest = RequestState{};
}

void GetInterfaceEnvArgs() {
  PoolStr printer(GetEnv("VPrintPrinter"));
  SetPrinterQueue(printer ? StripPath(printer.get()) : "");
  PoolStr user(GetEnv("VPrintUser_name"));
  gRequest.pHostName.reset();
  gRequest.pPerson.reset();
  TakeUserName(user.get());
  gRequest.pJobTitle.reset(GetEnv("VPrintTitle"));
  PoolStr copies(GetEnv("VPrintCopies"));
  gRequest.CopyCnt = copies ? ParseCopyCnt(copies.get()) : 1;
  gRequest.flLpdCopyCnt = copies ? 1 : 0;
}

void GetFileInfo() {
  std::string controlName = ControlFileFromLock();
  gRequest.pControlFile = PoolCopy(controlName);
  // lpd names its control files in its own spool directory, never by a path.
  const bool plainName = !controlName.empty() && controlName.find('/') == std::string::npos;
  std::ifstream control;
  if (plainName) control.open(controlName);
  if (!plainName || !control) {
    std::fprintf(stderr, kMsgCantOpenPrintControl, controlName.c_str());
    std::exit(0);
  }
  gRequest.pFiles.clear();
  gRequest.LpdDocumentCnt = 0;
  gRequest.pJobName.reset();
  gRequest.pHostName.reset();
  gRequest.pPerson.reset();
  for (std::string line; std::getline(control, line);) ApplyLpdLine(UpToLineEnd(line));
}

int32_t ParseCopyCnt(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  int32_t count = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    count = count * 10 + (*p - '0');
    if (count > kMaxCopyCnt) return 0;
  }
  return count;
}

bool TitleNamesJob(const char* title) {
  if (title == nullptr) return false;
  std::string_view text(title);
  return !text.empty() && text.back() != '/';
}

}  // namespace vprint
