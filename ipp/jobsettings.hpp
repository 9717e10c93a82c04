// The settings file a job is queued with: the queue's stored settings
// ("<installation>/settings/QUEUE") as every print-service request gets
// them. The job's own PPD choices are not written into it yet: a job prints
// with the queue's settings or the PPD's defaults.
#pragma once

#include <string>
#include <vector>

#include "ipp/choices.hpp"
#include "ipp/queues.hpp"

namespace vprint {

// The stored settings' path, or "" when the queue has none.
std::string JobSettingsFile(const std::string& appDir, const IppQueue& queue,
                            const std::vector<PpdChoice>& choices, const std::string& path);

}  // namespace vprint
