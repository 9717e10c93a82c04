// The IPP printers of the installation (vprint-ipp) as a service next to the
// daemon's: where systemd runs, a unit of their own, enabled and started;
// elsewhere boot scripts beside the daemon's that start the server and shut
// it down. Only an installation that holds the program gets them.
#pragma once

#include <string>

namespace vprint {

inline constexpr char kIppProgram[] = "vprint-ipp";
inline constexpr char kIppServiceName[] = "vprint-ipp.service";
inline constexpr char kIppServiceUnit[] = "/etc/systemd/system/vprint-ipp.service";
inline constexpr char kIppStartScript[] = "/etc/rc2.d/SVantraPrintIpp";
inline constexpr char kIppStopScript[] = "/etc/rc2.d/KVantraPrintIpp";
inline constexpr char kIppStateDir[] = "/var/spool/Vantra/vprint-ipp";  // its own files and its log

// The unit and the boot script, "" when appDir cannot be written into them
// (a control character).
std::string IppServiceUnitText(const std::string& appDir);
std::string IppBootScriptText(const std::string& appDir);

// Installs and starts the service when appDir holds the program; the
// summary's words for what was done ("" when the program is not there).
std::string StartIppService(const std::string& appDir);

// Stops the service and removes its unit and boot scripts.
void RemoveIppService(const std::string& appDir);

}  // namespace vprint
