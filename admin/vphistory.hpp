// vpq --history [QUEUE]: the latest jobs that left a printer's queue,
// newest first, as the daemon's history of that printer records them.
#pragma once

#include <cstddef>

namespace vprint {

// How many entries are shown per queue.
inline constexpr size_t kHistoryShown = 50;

// Shows the history of the queue named in args (argc words; none: every
// queue of the printer list). Returns vpq's exit status: 1 for an unknown
// queue or more than one word.
int ShowHistoryCommand(int argc, char** args);

}  // namespace vprint
