// vprvpxxtty, the print front end: one run takes one request (in filter
// mode one document of it), writes its documents into one job data file in
// the printer's spool directory, queues the job with its control file and
// starts the print daemon.
//
// It is started three ways: by the print service's interface script
// (interface mode, -i), by a user through the command wrapper (user mode),
// or by the BSD spooler as a filter once per document (filter mode, -f).
#pragma once

namespace vprint {

// The whole run: start-up, options, mode set-up, job naming, the document
// loop, queuing. Never returns; the exit status is that of the run.
[[noreturn]] void RunFrontEnd(int argc, char** argv);

}  // namespace vprint
