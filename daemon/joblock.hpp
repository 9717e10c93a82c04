// One sender per job, as a property of the job itself: whoever sends a job
// holds an exclusive lock (flock) on its data file for the whole delivery.
// A lock belongs to the open file, so the daemon takes it on the data file
// descriptor its job check opened and the sender child it starts inherits
// it: the lock lasts as long as either holds that descriptor, also when the
// daemon that started the sender is gone. Any daemon, of any user, that
// opens the data file afresh sees the lock and starts no second sender.
//
// Trusts: nothing but the kernel's lock; a job's owner could take the lock
// too, which only holds back the delivery of that owner's own job.
#pragma once

namespace vprint {

// Takes the job's lock on dataFd for the caller's delivery; true when taken
// (or already held through this descriptor), false when another open of the
// file holds it: a sender is at work on the job.
bool LockJob(int dataFd);

// True when a sender holds the lock of the job whose data file dataFd is
// (a descriptor the caller opened itself); only looks, takes nothing.
bool JobLockedBySender(int dataFd);

}  // namespace vprint
