/*
 * Root may remove any job; anyone else needs an exact, non-empty owner match.
 */
#include "spool/jobrights.hpp"

namespace vprint {

bool MayRemoveJob(bool isRoot, std::string_view user, std::string_view owner) {
  if (isRoot) return true;
  return !user.empty() && owner == user;
}

}  // namespace vprint
