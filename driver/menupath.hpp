// The path a document takes when its printer is configured with menus: the
// PPD file is read and the feature menus run once per request (shown, or
// applied silently with -n), banner pages go at the start or the end of the
// job, and each document is written in the form its type needs. Also the
// settings mode (-gs) and the continuation of filter-mode requests, which
// the BSD spooler runs once per document.
#pragma once

namespace vprint {

struct Document;

// Writes the document at loop position index (filter mode: PrintCnt - 1).
// Called for every document while the printer has menus (flUseGui) or a
// document of this run already took the menu path. A PPD file that cannot
// be read, or a request the user cancels in the menus, ends the process
// with exit status 0 and nothing queued.
void PrintDocumentWithMenus(int index, const Document& document);

// Settings mode (-gs<ppd>): runs the menus only, so the user can store
// settings (the letter s writes ".settings"). The settings file (-s) and
// the display switch (-n) are taken from FrontEnd(). An empty PPD name ends
// the process with exit status 0 and no output. Never returns.
[[noreturn]] void RunSettingsMode(const char* ppdFile);

// Filter mode, after this run's document has been written: the run for the
// last document removes the state file and returns (or, for a cancelled
// request, removes the job stream file and ends the process); any other run
// closes the job stream, saves the state for the next run and ends the
// process with exit status 0.
void ContinueFilterRequest();

}  // namespace vprint
