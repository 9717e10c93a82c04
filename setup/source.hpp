// Reading the installation files into the work area, from a diskette set
// or from an installation site, and ejecting a diskette.
//
// The lists on the media name what is copied; only plain file names are
// taken (see disklist.hpp). A diskette is accepted only when it holds the
// archive piece of its number.
#pragma once

namespace vprint {

// True when the directory of the running setup is an installation site:
// its "installfrom" exists and does not begin with "d".
bool IsSiteSource();

// Copies the installation files of every diskette into the work area,
// asking for each diskette in turn, and ejects the last one.
void ReadDiskettes();
// Copies the files named in the site's list into the work area.
void ReadSite();

// Ejects the diskette (eject -f, output appended to the work area's "Msg"),
// asking the user to free the drive while that fails.
void EjectDiskette();

}  // namespace vprint
