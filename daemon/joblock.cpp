#include "daemon/joblock.hpp"

#include <sys/file.h>

#include <cerrno>

namespace vprint {

bool LockJob(int dataFd) {
  while (flock(dataFd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool JobLockedBySender(int dataFd) {
  if (!LockJob(dataFd)) return errno == EWOULDBLOCK;
  // Free: the look must not keep it. The descriptor is the caller's own
  // open, so letting go releases nothing a sender holds.
  flock(dataFd, LOCK_UN);
  return false;
}

}  // namespace vprint
