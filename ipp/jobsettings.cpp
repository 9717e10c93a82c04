#include "ipp/jobsettings.hpp"

#include <unistd.h>

namespace vprint {

std::string JobSettingsFile(const std::string& appDir, const IppQueue& queue,
                            const std::vector<PpdChoice>& choices, const std::string& path) {
  (void)choices;
  (void)path;
  const std::string stored = appDir + "/settings/" + queue.queue;
  return access(stored.c_str(), R_OK) == 0 ? stored : "";
}

}  // namespace vprint
