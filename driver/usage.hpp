// The front end's usage text and list of print queues, written to the error
// stream when the command line cannot be used.
#pragma once

namespace vprint {

// The usage text, then the printer list is read as in user mode and the
// queue list follows (HelpQueue). Ends the process with exit status 1.
[[noreturn]] void Help();
// The queues of the printer list and the default queue; exit status 1.
[[noreturn]] void HelpQueue();

}  // namespace vprint
