// Each printer's queue, kept in memory in queue order: oldest first by the
// moment the control file was put in place, then by name (the order of
// spool/queueorder.hpp, which the queue listing shows). A full listing of
// the directory fills it; directory events then add and drop single names,
// so taking the next job neither lists nor examines the whole queue again.
// A timed full listing stays as the fallback for lost events.
//
// Any user can make names in a printer directory, so a queue holds at most
// kMostQueuedEntries (the oldest); one that lost names to the bound is
// filled again from a listing once it has room.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vprint {

inline constexpr size_t kMostQueuedEntries = 50000;

// True when printerDir's queue must be filled from a full listing now: it
// was never filled, lost names to the bound, or was filled longer ago than
// the fallback period (withEvents false: there are no directory events for
// it, so every pass lists it).
bool QueueNeedsListing(const std::string& printerDir, bool withEvents);
// Replaces printerDir's queue with the job names (without the leading C) of
// a full listing.
void FillQueue(const std::string& printerDir, const std::vector<std::string>& jobs);
// Looks again at one entry name of printerDir after a directory event: a
// control file "C<job>" that is there takes its place in the order; one that
// is gone leaves the queue. Other names are ignored.
void NoteQueueEntry(const std::string& printerDir, const std::string& name);
// Drops job from printerDir's queue.
void DropQueuedJob(const std::string& printerDir, const std::string& job);
// printerDir's job names in queue order, at most max of them.
std::vector<std::string> QueuedJobs(const std::string& printerDir, size_t max);
// Number of jobs in printerDir's queue.
size_t QueueLength(const std::string& printerDir);

}  // namespace vprint
