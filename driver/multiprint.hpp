// The multi-print state file "./.multiprint": in filter mode the BSD spooler
// runs the front end once per document of a request, and each run that is
// not the last leaves the request's state here for the next one. Text, one
// value per line, 24 lines: the spooler's control file name (identifies the
// request), the number of the next document, the job stream file, the job
// control file, the document type, the print-to-file, menu and cancel
// switches, the job parameters and the text layout.
#pragma once

namespace vprint {

inline constexpr char kMultiPrintPath[] = "./.multiprint";
inline constexpr int kMultiPrintValueCnt = 24;

// Adds 1 to PrintCnt and writes the state for the next run. A file that
// cannot be opened is reported and ends the process with exit status 0.
void GenMultiPrint();
// The same without ending the process: false when the file cannot be written.
bool WriteMultiPrint();

// Takes the state of the request whose control file is pControlFile: true
// when taken (PrintCnt, pDFile, pCFile, the switches, job_params and
// TextJobParams are set). A missing file, one without a line end, one of
// another request or one with fewer than 24 values is not taken, and
// PrintCnt is 1; a file of another request (or an incomplete one) is removed.
bool ReadMultiPrint();

}  // namespace vprint
