// PDF documents. A PostScript printer cannot print PDF, so a PDF document is
// turned into PostScript with Ghostscript's ps2write device before the job
// header and feature code are written; the job then takes the PPD's
// features, copies and banner pages exactly as a PostScript document does.
// Ghostscript ends with status 0 even for a PDF it cannot open (it then
// writes an empty page), so the PDF's own page count, as Ghostscript reads
// it, and the pages of the conversion tell whether the conversion is whole.
//
// Ghostscript is run without a shell and with -dSAFER, on a copy of the
// document's bytes under a fixed name in the caller's private temporary
// directory: neither the document's name nor its contents choose what is run
// or which other files are read or written. Ghostscript is needed only for
// this; where it is missing the run ends with a clear message before
// anything is queued.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vprint {

// The first bytes of every PDF file.
inline constexpr char kPdfMagic[] = "%PDF-";

// The Ghostscript arguments (after the program name) that convert the PDF
// file pdfPath into the PostScript file psPath.
std::vector<std::string> PdfToPostScriptArgs(const std::string& pdfPath, const std::string& psPath);

enum class PdfResult {
  Converted,
  NoGhostscript,  // gs is not in PATH
  Failed,         // Ghostscript ran and failed, or could not be started
};

// The number of pages Ghostscript reads from the PDF file pdfPath: 0 when
// it cannot read the file (encrypted with a password, damaged, not a PDF),
// kNoGhostscript when gs is not in PATH.
inline constexpr int kNoGhostscript = -1;
int PdfPageCount(const std::string& pdfPath);

// The Ghostscript arguments (after the program name) that print the page
// count of the PDF file pdfPath on standard output.
std::vector<std::string> PdfPageCountArgs(const std::string& pdfPath);

// The pages of a PostScript file: its lines that start with "%%Page: ".
int PostScriptPageCount(int fd);

// Converts pdfPath into psPath with Ghostscript found in PATH, its standard
// input empty and its output on the standard error stream.
PdfResult ConvertPdf(const std::string& pdfPath, const std::string& psPath);

}  // namespace vprint
