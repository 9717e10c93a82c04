// The documents of a request, each opened once. OpenDocument opens the
// named file (or takes standard input), refuses what cannot be printed
// before anything of it is written, and hands the job writer one open
// descriptor and one sample of its first bytes: detection, conversion, the
// print-to-file guard and the writers use these and never open or look up
// the document by its name again.
//
// Standard input is saved whole, and a PDF document is converted to
// PostScript (driver/pdfconvert.hpp); both copies live in one private
// temporary directory of the run (mode 0700, under TMPDIR or /tmp), which is
// removed when the process ends or a signal ends it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "common/uniquefd.hpp"

namespace vprint {

// The document name that stands for standard input on the command line.
inline constexpr char kStandardInputName[] = "-";
// The name a job read from standard input has in the spool and on banners.
inline constexpr char kStandardInputJobName[] = "stdin";
// How many first bytes of a document are kept: PDF readers look this far
// for the "%PDF-" that starts a PDF file.
inline constexpr size_t kDocumentSampleSize = 1024;

// One document, open for reading. What fd reads starts at offset 0 and is
// what goes into the job: the user's file, standard input saved whole, or a
// PDF's conversion; readers use pread or seek to 0 first.
struct Document {
  UniqueFd fd;
  const char* name = nullptr;  // as the job shows it: the given name, or "stdin"
  std::string sample;          // the first bytes of what fd reads (up to kDocumentSampleSize)
};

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

// Opens the document for the job. Refused with the reason, ending the run
// (ExitFailed) before anything of the document is written: a file that is
// missing, unreadable, a directory, a FIFO, socket or device (opened without
// waiting for a writer), an empty document, a PDF that Ghostscript is
// missing for, cannot read, or converts to another number of pages.
Document OpenDocument(const char* document);

// Where "%PDF-" starts in a document's sample, or -1: within the sample
// (its first kDocumentSampleSize bytes), after bytes that start neither a
// PostScript file ("%!") nor printer-ready data (an ESC byte).
long PdfStart(const std::string& sample);

// Whether an open file (by its device and inode) is one of the request's
// documents: those opened so far are known by their descriptors, the rest
// are looked up by name. Writing the job into such a file would empty a
// document before it is read.
bool IsDocumentOfRequest(dev_t device, ino_t inode);

// Removes the private temporary files; safe inside a signal handler.
void RemoveTemporaryFilesNow();

}  // namespace vprint
