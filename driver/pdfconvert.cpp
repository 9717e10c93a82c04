#include "driver/pdfconvert.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// In the child: standard input empty, standard output and error on the
// given descriptors, and no other descriptor of the front end (the job
// stream among them) inherited.
[[noreturn]] void RunGhostscript(const std::string& program, const std::vector<std::string>& args, int out,
                                 int err) {
  const int devNull = open("/dev/null", O_RDWR);
  if (devNull >= 0) dup2(devNull, 0);
  dup2(out >= 0 ? out : devNull, 1);
  dup2(err >= 0 ? err : devNull, 2);
  close_range(3, ~0u, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kGhostscript));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(kExecFailed);
}

// Runs Ghostscript to its end; true when it exited with status 0. What it
// writes on standard output goes to captured when that is given, else to
// the error stream (standard output belongs to the front end's own report);
// its messages go to the error stream unless quiet.
bool RunToEnd(const std::string& program, const std::vector<std::string>& args, std::string* captured,
              bool quiet) {
  int pipeFds[2] = {-1, -1};
  if (captured != nullptr && pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  std::fflush(nullptr);  // nothing buffered is written twice by the child
  const pid_t child = fork();
  if (child == 0) RunGhostscript(program, args, captured != nullptr ? pipeFds[1] : 2, quiet ? -1 : 2);
  if (pipeFds[1] >= 0) close(pipeFds[1]);
  if (captured != nullptr) {
    char block[512];
    for (;;) {
      const ssize_t got = child > 0 ? read(pipeFds[0], block, sizeof block) : 0;
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      captured->append(block, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
  }
  if (child < 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The number on the last line of Ghostscript's output (its messages come
// before it), or 0.
int LastNumber(const std::string& output) {
  size_t end = output.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return 0;
  size_t start = output.find_last_of("\n", end);
  start = start == std::string::npos ? 0 : start + 1;
  const std::string line = output.substr(start, end - start + 1);
  if (line.empty() || line.size() > 9 || line.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::atoi(line.c_str());
}

}  // namespace

std::vector<std::string> PdfToPostScriptArgs(const std::string& pdfPath, const std::string& psPath) {
  return {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ps2write", "-sOutputFile=" + psPath,
          "-f", pdfPath};
}

// The file's name reaches Ghostscript as a string parameter, never inside
// PostScript text, and -dSAFER lets it read that file only.
std::vector<std::string> PdfPageCountArgs(const std::string& pdfPath) {
  return {"-q",
          "-dSAFER",
          "-dBATCH",
          "-dNODISPLAY",
          "-sVPrintPdf=" + pdfPath,
          "--permit-file-read=" + pdfPath,
          "-c",
          "VPrintPdf (r) file runpdfbegin pdfpagecount = flush quit"};
}

int PdfPageCount(const std::string& pdfPath) {
  const std::string program = FindGhostscript();
  if (program.empty()) return kNoGhostscript;
  std::string output;
  if (!RunToEnd(program, PdfPageCountArgs(pdfPath), &output, true)) return 0;
  return LastNumber(output);
}

int PostScriptPageCount(int fd) {
  static constexpr char kPageComment[] = "\n%%Page: ";
  constexpr size_t kLength = sizeof kPageComment - 1;
  std::string block(1 << 16, '\0');
  // The block starts with the last bytes of the one before, so no comment
  // is cut; a line end stands before the file's first byte.
  std::string carry = "\n";
  off_t at = 0;
  int pages = 0;
  for (;;) {
    const ssize_t got = pread(fd, block.data(), block.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    at += got;
    const std::string text = carry + block.substr(0, static_cast<size_t>(got));
    for (size_t found = text.find(kPageComment); found != std::string::npos;
         found = text.find(kPageComment, found + 1)) {
      ++pages;
    }
    // Keep what could start a comment that the next block completes.
    const size_t keep = std::min(text.size(), kLength - 1);
    carry = text.substr(text.size() - keep);
  }
  return pages;
}

PdfResult ConvertPdf(const std::string& pdfPath, const std::string& psPath) {
  const std::string program = FindGhostscript();
  if (program.empty()) return PdfResult::NoGhostscript;
  return RunToEnd(program, PdfToPostScriptArgs(pdfPath, psPath), nullptr, false) ? PdfResult::Converted
                                                                                : PdfResult::Failed;
}

}  // namespace vprint
