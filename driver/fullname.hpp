// Completion of the file names given on vprvpxxtty's command line. The names
// come from the user (or the print service) and are relative to the
// directory the user worked in, which the command wrapper records in
// VPrintFileSourceDir before it changes to the installation directory.
#pragma once

namespace vprint {

// Longest completed name, with its terminating NUL. A longer name is refused
// (never cut: a cut name would print another file).
inline constexpr int kFullNameSize = 256;

// The user's working directory for relative names: VPrintFileSourceDir, or
// null when the front end was started directly (then the current directory
// is the user's own and is used instead).
void SetSourceDir(const char* directory);
const char* SourceDir();

// The completed name as a new pool string: "" for null, absolute names as
// they are, "~/x" below HOME, anything else below the source directory.
// A name that cannot be completed is reported and ends the process with
// exit status 1.
char* GenFullName(const char* name);

}  // namespace vprint
