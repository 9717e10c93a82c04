// The job's choices as a settings file, made with the front end's own
// feature menus so that the file is exactly what the menus would store.
// The menus are built once per process and the server serves many queues
// from many threads, so this runs in a process of its own: vprint-ipp
// started again with a first argument of its own (below), single-threaded,
// as the account that processes documents.
//
//   vprint-ipp --stored-choices PPD [STORED]
//       prints "choice KEYWORD OPTION" for every choice of the PPD as the
//       queue's stored settings (or the PPD's defaults) leave it, settled;
//   vprint-ipp --job-settings PPD STORED|- OUT [KEYWORD=OPTION ...]
//       writes OUT: the stored choices with the given ones over them;
//   vprint-ipp --queue-document FRONTEND ARG ...
//       runs the front end (its command line as given) and prints
//       kQueuedMarker and the queued job's control file when it queued one.
#pragma once

#include <string>
#include <vector>

#include "ipp/accountrun.hpp"
#include "ipp/choices.hpp"

namespace vprint {

inline constexpr char kStoredChoicesArg[] = "--stored-choices";
inline constexpr char kJobSettingsArg[] = "--job-settings";
inline constexpr char kQueueDocumentArg[] = "--queue-document";
inline constexpr char kQueuedMarker[] = "vprint-ipp queued ";

// True when argv asks for one of the helper runs; then *status is its exit
// status.
bool RunSettingsHelper(int argc, char** argv, int* status);

// From the server: run the helper (program: this program's path; the
// stored choices as the server's user, who reads the administrator's
// files, the job's settings as the account, into the job's folder) and
// return its result; false (why in error) when it failed.
bool ReadStoredChoices(const std::string& program, const std::string& ppd, const std::string& stored,
                       std::vector<PpdChoice>& choices, std::string& error);
bool WriteJobSettings(const std::string& program, const std::string& ppd, const std::string& stored,
                      const std::vector<PpdChoice>& choices, const std::string& out, std::string& error,
                      const ProcessAccount& account);

}  // namespace vprint
