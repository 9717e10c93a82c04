// Path names and small system queries.
#pragma once

#include <string>

namespace vprint {

inline constexpr int kStripFnSize = 256;    // StripFn's result buffer
inline constexpr int kStripPathSize = 128;  // StripPath's result buffer
inline constexpr int kCwdSize = 512;        // working directory buffer

// Directory part of a path ("." for null, empty or no "/"); the result lives
// in a buffer of this module until the next call.
const char* StripFn(const char* path);
// Last component of a path ("" for null); buffer as for StripFn.
// A result longer than its buffer (255 or 127 characters) is cut to fit.
const char* StripPath(const char* path);
// Pool string with the absolute directory of the program started as argv0
// (not normalised); null when the working directory is needed and does not
// fit its 512-byte buffer.
char* GetToolPath(const char* argv0);
// Pool string with the host name, or null.
char* GetHostname();
// Pool copy of an environment variable's value, or null when unset.
char* GetEnv(const char* name);
// A file name a user typed or gave: the command wrappers run the programs in
// the installation directory and keep the user's working directory in
// VPrintFileSourceDir, so a relative name is taken there. Absolute names,
// and every name when the variable is unset or empty, stay as they are.
std::string InUserDirectory(const char* name);

}  // namespace vprint
