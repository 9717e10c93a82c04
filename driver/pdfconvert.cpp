#include "driver/pdfconvert.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vprint {

namespace {

constexpr char kGhostscript[] = "gs";
constexpr int kExecFailed = 127;  // the child could not start Ghostscript

// The Ghostscript program in PATH, or "" when there is none.
std::string FindGhostscript() {
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = list.find(':', start);
    std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + kGhostscript;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

// In the child: standard input empty, Ghostscript's messages on the error
// stream (standard output belongs to the front end's own report), and no
// other descriptor of the front end (the job stream among them) inherited.
[[noreturn]] void RunGhostscript(const std::string& program, const std::vector<std::string>& args) {
  const int devNull = open("/dev/null", O_RDONLY);
  if (devNull >= 0) dup2(devNull, 0);
  dup2(2, 1);
  close_range(3, ~0u, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kGhostscript));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(kExecFailed);
}

}  // namespace

bool IsPdf(const unsigned char* sample, size_t size) {
  const size_t magic = sizeof kPdfMagic - 1;
  return size >= magic && std::memcmp(sample, kPdfMagic, magic) == 0;
}

std::vector<std::string> PdfToPostScriptArgs(const std::string& pdfPath, const std::string& psPath) {
  return {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ps2write", "-sOutputFile=" + psPath,
          "-f", pdfPath};
}

PdfResult ConvertPdf(const std::string& pdfPath, const std::string& psPath) {
  const std::string program = FindGhostscript();
  if (program.empty()) return PdfResult::NoGhostscript;
  std::fflush(nullptr);  // nothing buffered is written twice by the child
  const pid_t child = fork();
  if (child < 0) return PdfResult::Failed;
  if (child == 0) RunGhostscript(program, PdfToPostScriptArgs(pdfPath, psPath));
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return PdfResult::Failed;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? PdfResult::Converted : PdfResult::Failed;
}

}  // namespace vprint
