// vprvpxxtty, the print front end: one run takes one request (in filter
// mode one document of it), writes its documents into one job data file in
// the printer's spool directory, queues the job with its control file and
// starts the print daemon.
//
// It is started three ways: by the print service's interface script
// (interface mode, -i), by a user through the command wrapper (user mode),
// or by the BSD spooler as a filter once per document (filter mode, -f).
#pragma once

#include <cstdint>

#include "common/pool.hpp"

namespace vprint {

// The front end's own process-wide state. The printer's entry lives in
// Printer() (common/printers.hpp), the request in Request()
// (common/request.hpp), the job stream pPrintOut and the document name
// pInputFile in the job writer (driver/jobwriter.hpp).
struct FrontEndState {
  bool flInterfaceMode = false;  // -i: started by the interface script
  bool flFilterMode = false;     // -f: started by the BSD spooler, one document per run
  int flDisplayMenu = 1;         // cleared by -n: settings apply without showing the menus
  PoolStr pSettingsFile;         // -s: settings file to load into the menus
  PoolStr pDFile;                // the job data file
  PoolStr pCFile;                // the job control file
  PoolStr pPrintFile;            // the file receiving the job stream: pDFile or a file of the user's
  int flPrintToFile = 0;         // the job goes to a file of the user's choosing, not the spool
  int flCancel = 0;              // the user cancelled the job in the menus
  int32_t PrintCnt = 1;          // filter mode: the document this run handles, from 1
  bool flMenusUsed = false;      // a document of this run went through the menu path
};

FrontEndState& FrontEnd();
void ResetFrontEndState();  // for tests

// The whole run: start-up, options, mode set-up, job naming, the document
// loop, queuing. Never returns; the exit status is that of the run.
[[noreturn]] void RunFrontEnd(int argc, char** argv);

}  // namespace vprint
