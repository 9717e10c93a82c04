// The file the job writer reads for each document of the request: the
// document itself; for standard input, what was read from it, saved whole
// before anything is queued; for a PDF document, its conversion to
// PostScript (driver/pdfconvert.hpp). Saved and converted copies live in one
// private temporary directory of the run (mode 0700, under TMPDIR or /tmp),
// which is removed when the process ends.
#pragma once

namespace vprint {

// The document name that stands for standard input on the command line.
inline constexpr char kStandardInputName[] = "-";
// The name a job read from standard input has in the spool and on banners.
inline constexpr char kStandardInputJobName[] = "stdin";

bool IsStandardInput(const char* document);

// Whether standard input is a pipe, so that a user-mode run without
// documents prints what it reads.
bool StandardInputIsPipe();

// Reads standard input whole (once per run) and tells whether it held any
// byte. Standard input that cannot be read is reported and ends the run.
bool StandardInputHasData();

// The name under which the job shows a document: "stdin" for standard
// input, else the document's own name.
const char* DocumentName(const char* document);

// The file to read for the document. Standard input is read whole on the
// first call; a PDF document is converted. A document that cannot be opened
// is returned unchanged, for the writer to report. Standard input that
// cannot be read, a missing Ghostscript or a failed conversion is reported
// and ends the run (ExitFailed) before anything is queued.
const char* DocumentSource(const char* document);

}  // namespace vprint
