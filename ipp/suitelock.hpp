// The suite's libraries (memory pool, text reader, printer lookups, PPD
// option store) keep their state in process-wide variables and are written
// for one thread; the printer application serves clients from many. Every
// call into them from this program runs under this one lock.
#pragma once

#include <mutex>

namespace vprint {

std::mutex& SuiteLock();

}  // namespace vprint
