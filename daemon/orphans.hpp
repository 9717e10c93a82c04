// Senders left behind by a daemon that is gone (killed, or ended by a
// daemon that took over from it). Such a sender still holds its job's lock
// and is usually at work: it is let finish (it removes its job when the job
// is delivered), and ended only when it made no progress for the stall
// limit. Its progress is what it shows: a sender touches its printer's
// status file whenever the printer takes or sends bytes or answers.
//
// Trusts: the process table as the kernel shows it; only processes of this
// program's name whose session leader is gone are orphan senders.
#pragma once

namespace vprint {

// Notes the orphan senders there are now and logs each once.
void WatchOrphanSenders();
// Ends the noted orphans whose status file has not changed for the stall
// limit (their jobs stay and go out again from this daemon), and forgets
// the ones that have ended.
void EndStalledOrphans();
// Milliseconds until EndStalledOrphans should look again; -1 when no orphan
// is watched.
long MillisUntilOrphanLook();

}  // namespace vprint
