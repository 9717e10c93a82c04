// PDF documents. A PostScript printer cannot print PDF, so a PDF document is
// turned into PostScript with Ghostscript's ps2write device before the job
// header and feature code are written; the job then takes the PPD's
// features, copies and banner pages exactly as a PostScript document does.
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

// Whether a document's first bytes start a PDF file.
bool IsPdf(const unsigned char* sample, size_t size);

// The Ghostscript arguments (after the program name) that convert the PDF
// file pdfPath into the PostScript file psPath.
std::vector<std::string> PdfToPostScriptArgs(const std::string& pdfPath, const std::string& psPath);

enum class PdfResult {
  Converted,
  NoGhostscript,  // gs is not in PATH
  Failed,         // Ghostscript ran and failed, or could not be started
};

// Converts pdfPath into psPath with Ghostscript found in PATH, its standard
// input empty and its output on the standard error stream.
PdfResult ConvertPdf(const std::string& pdfPath, const std::string& psPath);

}  // namespace vprint
