/*
 * Queues one document by running this program in queue-document mode as the given account. That
 * mode runs the front end with interface-mode arguments and an environment built from the request.
 * The queued job's name is then read back from the helper's report, and success is judged by that
 * report alone, with the exit status used only in the message.
 */
#include "ipp/submit.hpp"

#include <cctype>
#include <cstring>
#include <vector>

#include "ipp/settingshelper.hpp"

namespace vprint {

namespace {

constexpr char kFrontEndName[] = "vprvpxxtty";

// The environment of the front end: this process's own without any request
// variable, then the request's.
std::vector<std::string> FrontEndEnvironment(const SubmitRequest& request, const ProcessAccount& account) {
  // Inherited VPrint variables and the account-related ones are dropped, so only the request's
  // values reach the front end.
  std::vector<std::string> env = EnvironmentWithout({"VPrint", "USER=", "HOME=", "LOGNAME=", "TMPDIR="});
  env.push_back("VPrintPrinter=" + request.queue);
  env.push_back("VPrintRequest_id=" + request.jobBase);
  env.push_back("VPrintUser_name=localhost!" + account.name);
  env.push_back("VPrintTitle=" + request.jobBase);
  env.push_back("VPrintCopies=" + std::to_string(request.copies));
  env.push_back("VPrintOption_list=");
  env.push_back("USER=" + account.name);
  env.push_back("LOGNAME=" + account.name);
  env.push_back("HOME=/");
  if (!request.tempDir.empty()) env.push_back("TMPDIR=" + request.tempDir);
  return env;
}

std::vector<std::string> FrontEndArgs(const SubmitRequest& request) {
  // The arguments are the front end's path, -d and the queue, an optional -s with the settings
  // file, then -n -i and the document.
  std::vector<std::string> args{request.appDir + "/" + kFrontEndName, "-d" + request.queue};
  if (!request.settings.empty()) args.push_back("-s" + request.settings);
  args.insert(args.end(), {"-n", "-i", request.document});
  return args;
}

// The front end's ERROR lines, or its whole output when it has none.
std::string ErrorLines(const std::string& output) {
  std::string errors;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    // Lines beginning with ERROR are joined with single spaces.
    if (line.rfind("ERROR", 0) == 0) errors += (errors.empty() ? "" : " ") + line;
    start = end + 1;
  }
  return errors.empty() ? output : errors;
}

}  // namespace

std::string QueuedJobOf(const std::string& report, const std::string& spoolDir) {
  const std::string prefix = std::string(kQueuedMarker) + spoolDir + "/C";
  // rfind takes the last marker line, and the leading "\n" matches how QueueDocument prints it.
  const size_t at = report.rfind("\n" + prefix);
  if (at == std::string::npos) return "";
  const size_t start = at + 1 + prefix.size();
  // The name runs up to the next newline, or to the end of the report when there is none.
  const std::string job = report.substr(start, report.find('\n', start) - start);
  // A name containing '/' is rejected, so the result can only name a file directly in spoolDir.
  return job.find('/') == std::string::npos ? job : "";
}

SubmitResult SubmitDocument(const SubmitRequest& request, const ProcessAccount& account) {
  std::string output;
  std::vector<std::string> args{request.program, kQueueDocumentArg};
  for (const std::string& arg : FrontEndArgs(request)) args.push_back(arg);
  const int status =
      RunAsAccount(args, FrontEndEnvironment(request, account), request.appDir, account, output);
  SubmitResult result;
  result.jobName = QueuedJobOf(output, request.spoolDir);
  result.queued = !result.jobName.empty();
  if (!result.queued) {
    result.message = ErrorLines(output);
    // This covers output that is entirely empty.
    if (result.message.empty())
      result.message = "the front end queued nothing (exit status " + std::to_string(status) + ")";
  }
  return result;
}

}  // namespace vprint
