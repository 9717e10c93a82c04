// The document dispatcher and the text-to-PostScript converter: a plain text
// document becomes a DSC-conforming PostScript document set in a fixed-pitch
// font, with the same setup section (feature code and copies) as a
// PostScript job; a PostScript document gets the job header and setup
// section in front of its own bytes.
#pragma once

#include "driver/jobwriter.hpp"
#include "driver/textscan.hpp"

namespace vprint {

// The creator named in the DSC header of converted text.
inline constexpr char kTextCreator[] = "TPSC";
// Assumed advance of one character when the line length is worked out.
inline constexpr double kCharAdvance = 6.2;
// Added to the page size before it is truncated for the bounding box.
inline constexpr double kBoundingBoxAddend = 0.999;

// Writes one opened document to pPrintOut according to job_params.Type:
// Text is converted with ascii_print, Postscript gets WriteHeader, GenSetup
// and its own bytes, PclOther is left to the caller.
void PrintJob(const Document& document);

// Converts the plain text that the descriptor reads from its start into one
// complete PostScript document on pPrintOut, titled title. Output that
// cannot be written is reported (CannotWriteJob) and ends the process with
// exit status 0, so no broken job is queued.
void ascii_print(int fd, const char* title, const TextLayout& layout);

// The line length and first baseline of the layout's pages.
TextPageGeometry TextGeometry(const TextLayout& layout);

}  // namespace vprint
