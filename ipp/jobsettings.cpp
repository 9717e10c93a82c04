#include "ipp/jobsettings.hpp"

#include <unistd.h>

#include "ipp/settingshelper.hpp"

namespace vprint {

std::string StoredSettingsOf(const std::string& appDir, const std::string& queue) {
  const std::string stored = appDir + "/settings/" + queue;
  return access(stored.c_str(), R_OK) == 0 ? stored : "";
}

bool WriteJobSettingsFile(const std::string& program, const std::string& appDir, const IppQueue& queue,
                          const std::vector<PpdChoice>& choices, const std::string& path,
                          const ProcessAccount& account, std::string& error) {
  return WriteJobSettings(program, queue.ppdFile, StoredSettingsOf(appDir, queue.queue), choices, path, error,
                          account);
}

}  // namespace vprint
