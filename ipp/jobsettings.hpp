// The settings file a job is queued with: the queue's stored settings
// ("<installation>/settings/QUEUE", as every print-service request gets
// them, or the PPD's defaults) with the job's PPD choices over them,
// written by the front end's menus (ipp/settingshelper.hpp). The front end
// settles the PPD's constraints over the whole file when it prints.
#pragma once

#include <string>
#include <vector>

#include "ipp/accountrun.hpp"
#include "ipp/choices.hpp"
#include "ipp/queues.hpp"

namespace vprint {

// The queue's stored settings file, "" when it has none.
std::string StoredSettingsOf(const std::string& appDir, const std::string& queue);

// Writes the job's settings to path (a file of the job's folder, written as
// the account) and returns true; false with the reason in error.
bool WriteJobSettingsFile(const std::string& program, const std::string& appDir, const IppQueue& queue,
                          const std::vector<PpdChoice>& choices, const std::string& path,
                          const ProcessAccount& account, std::string& error);

}  // namespace vprint
