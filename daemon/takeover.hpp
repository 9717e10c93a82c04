// Root's daemon and the daemons it takes over from. Any local user can
// start a daemon of their own (the front end does, whenever no daemon
// serves) or a process that merely carries the daemon's name; none of them
// may keep root's daemon out, which alone serves every user's jobs. So root
// gives way only to a daemon of root that runs this same program file, and
// ends any other: a user's daemon (its senders become senders left behind,
// which finish the job they send or are ended with the job kept) or a
// process of another program named like the daemon.
//
// Trusts: the kernel's view of each process (its user, the program file it
// runs, the files it holds open); never a process's name alone.
#pragma once

#include <sys/stat.h>

#include <string>

namespace vprint {

// True when pid is a daemon of root running this program.
bool IsRootsDaemon(long pid);
// True when a daemon of root running this program serves (leads its
// session), other than this process.
bool RootsDaemonServes();
// True when a process named like the daemon that holds the lock file open
// is a daemon of root running this program.
bool RootsDaemonHoldsLock(const struct stat& lockFile);
// Ends every other process named like the daemon that serves or holds the
// lock file open and is not root's daemon, and waits (briefly) until they
// are gone; the number ended. What was done is kept for TakeOverNote.
int EndOtherDaemons(const struct stat& lockFile);
// The last take-over's account for the log ("" when there was none), and
// forgets it.
std::string TakeOverNote();

}  // namespace vprint
