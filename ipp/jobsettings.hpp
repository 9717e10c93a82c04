// The settings file a job is queued with: the queue's stored settings
// ("<installation>/settings/QUEUE", as every print-service request gets
// them, or the PPD's defaults) with the job's PPD choices over them,
// written by the front end's menus (ipp/settingshelper.hpp). The front end
// settles the PPD's constraints over the whole file when it prints.
//
// The text depends only on the PPD, the stored settings and the choices, so
// the server keeps the texts it has made and writes a job's file from there
// when the same choices come again for unchanged files: a run of the
// menus' helper for every job would be the largest cost of handing a job
// over.
#pragma once

#include <string>
#include <vector>

#include "ipp/accountrun.hpp"
#include "ipp/choices.hpp"
#include "ipp/queues.hpp"

namespace vprint {

// The queue's stored settings file, "" when it has none.
std::string StoredSettingsOf(const std::string& appDir, const std::string& queue);

// Where a job's settings file is made and whom it is for.
struct JobSettingsPlace {
  std::string program;     // this program's path (the helper)
  std::string appDir;      // the installation
  std::string scratchDir;  // a folder only the server writes, for the helper's output
  std::string path;        // the job's file, created new, given to the account
};

// Writes the job's settings to place.path and returns true; false with the
// reason in error.
bool WriteJobSettingsFile(const JobSettingsPlace& place, const IppQueue& queue,
                          const std::vector<PpdChoice>& choices, const ProcessAccount& account,
                          std::string& error);

}  // namespace vprint
