// The path a document takes when its printer is configured with menus, and
// the continuation of filter-mode requests, which the BSD spooler runs once
// per document.
#pragma once

namespace vprint {

// Writes the document at loop position index (filter mode: PrintCnt - 1)
// into the job stream for a printer with menus (flUseGui set).
// The feature menus, banner pages and document conversion are not part of
// this build yet: the document is copied unchanged with WriteFile and the
// error stream says so.
void PrintDocumentWithMenus(int index, const char* document);

// Settings mode (-gs<ppd>): runs the menus only, to store settings. An empty
// PPD name ends the process with exit status 0 and no output. Never returns.
[[noreturn]] void RunSettingsMode(const char* ppdFile);

// Filter mode, after this run's document has been written: the run for the
// last document removes the state file and returns (or, for a cancelled
// request, removes the job stream file and ends the process); any other run
// closes the job stream, saves the state for the next run and ends the
// process with exit status 0.
void ContinueFilterRequest();

}  // namespace vprint
