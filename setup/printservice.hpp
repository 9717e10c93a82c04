// The suite's place in the CUPS print service: the backend directory gets
// "vprint", a link to the backend program in the application directory. The
// backend finds the installation through that link, and CUPS runs it as its
// unprivileged user because the program is mode 0755 (see docs/man/vprint-backend.8).
#pragma once

#include <string>

namespace vprint {

inline constexpr char kCupsBackendDir[] = "/usr/lib/cups/backend";  // before the VPRINT_SYSROOT prefix
inline constexpr char kBackendName[] = "vprint";

// Links <backend dir>/vprint to appDir/vprint, replacing an older link or
// file of that name in one step, and notes the link in the installation's
// record. Does nothing when CUPS is not installed (no
// backend directory) or the package has no backend program; a link that
// cannot be made is reported as a warning and the installation goes on.
void LinkCupsBackend(const std::string& appDir);

}  // namespace vprint
