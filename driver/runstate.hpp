// The front end's run state: what the command line, the mode set-up and the
// menus decide for this run. Every part of the front end reads and sets it
// here; the run itself (frontend.hpp) sits above them all.
#pragma once

#include <cstdint>

#include "common/pool.hpp"

namespace vprint {

// The front end's own process-wide state. The printer's entry lives in
// Printer() (spool/printers.hpp), the request in Request()
// (spool/request.hpp), the job stream pPrintOut and the document name
// pInputFile in the job writer (driver/jobwriter.hpp); only the submission
// code (driver/submit.hpp) opens, redirects, empties, closes or removes the
// job stream.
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

}  // namespace vprint
