// The record of what an installation put outside its application
// directory (command wrappers, manual pages), kept in the application
// directory as ".installed" so that removing the suite finds them again.
#pragma once

#include <string>
#include <vector>

namespace vprint {

inline constexpr char kManifestName[] = ".installed";

// Notes a file written during this run.
void NoteInstalled(const std::string& path);
// The files noted so far in this run, in order.
const std::vector<std::string>& InstalledFiles();
// Writes the noted files into appDir/.installed, one path a line.
void WriteManifest(const std::string& appDir);
// The paths of an installation's record; empty when it has none.
std::vector<std::string> ReadManifest(const std::string& appDir);

}  // namespace vprint
