/*
 * Returns one mutex that is created on first use and shared process-wide.
 */
#include "ipp/suitelock.hpp"

namespace vprint {

std::mutex& SuiteLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace vprint
