/*
 * The printer list is checked before the job's printer: an unreadable list wins, and "" means the
 * list names this job's printer and connection.
 */
#include "spool/waiting.hpp"

#include "spool/jobcheck.hpp"

namespace vprint {

std::string ListWaitReason(const std::string& printerDir, const ControlRecord& control,
                           const std::vector<PrinterEntry>& entries, bool listRead) {
  if (!listRead) return kWaitListUnreadable;
  if (!ListAllows(entries, printerDir, control.printer, control.connection)) return kWaitUnlisted;
  return "";
}

}  // namespace vprint
