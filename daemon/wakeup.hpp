// What ends the daemon's pause between passes early: a job queued in a
// printer directory, a new printer or product directory, or an ended sender.
// The timed pass stays as the fallback, so the daemon also serves when the
// directory watch is not available (or a watch limit is reached).
#pragma once

#include <string>
#include <vector>

namespace vprint {

// Takes sender ends as a readable descriptor (SIGCHLD is blocked for that)
// and opens the directory watch. False when neither is available.
bool StartWakeUps();
// Watches one spool directory (the spool root, a product or a printer
// directory) for new control files and new directories; cheap when the
// directory is watched already.
void WatchSpoolDirectory(const std::string& path);
// True when path is watched now, so its changes arrive as events.
bool IsWatched(const std::string& path);
// Reads the directory events that are pending, without waiting.
void CollectDirEvents();
// The names of control files ("C...") of directory path that appeared,
// changed or went since the last call for it.
std::vector<std::string> TakeChangedNames(const std::string& path);
// True (once) when events were lost since the last call: every directory
// must be listed again.
bool TakeEventsLost();
// Waits at most millis milliseconds; true when woken early by a new control
// file, a new directory or an ended sender. Directory events wake it at most
// four times a second, so a flood of them costs only a few passes; the first
// one after a sender ended wakes it at once, so a printer's next job is not
// held back.
bool WaitForWork(long millis);
// In a sender child: the signal mask and descriptors of a plain process.
void RestoreSignalsInChild();

}  // namespace vprint
