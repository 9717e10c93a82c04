/*
 * Keeps, for this run, the files written outside the application directory, and saves this list to
 * the installation's record or reads it back from there.
 */
#include "setup/manifest.hpp"

#include <fstream>

#include "setup/platform.hpp"

namespace vprint {

namespace {

std::vector<std::string> noted;  // files written outside the application directory in this run

}  // namespace

void NoteInstalled(const std::string& path) {
  // A path noted twice is kept once, at its first position.
  for (const std::string& known : noted)
    if (known == path) return;
  noted.push_back(path);
}

const std::vector<std::string>& InstalledFiles() {
  return noted;
}

void WriteManifest(const std::string& appDir) {
  std::string text;
  for (const std::string& path : noted) text += path + "\n";
  WriteTextFile(appDir + "/" + kManifestName, text.c_str());
}

std::vector<std::string> ReadManifest(const std::string& appDir) {
  std::vector<std::string> paths;
  std::ifstream in(appDir + "/" + kManifestName);
  // Only absolute paths are taken and other lines are skipped; a missing record reads as empty.
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.front() == '/') paths.push_back(line);
  return paths;
}

}  // namespace vprint
