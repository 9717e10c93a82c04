// Why a queued job waits although its printer is free: its destination is
// not (or, while the administrator rewrites the list, not yet again) named
// by the printer list. Such a job is never sent and never removed for it;
// it goes out once the list names its printer again. The daemon logs the
// reason and the queue listing shows it with the job.
#pragma once

#include <string>
#include <vector>

#include "spool/printers.hpp"
#include "spool/spool.hpp"

namespace vprint {

inline constexpr char kWaitListUnreadable[] = "waiting: the printer list cannot be read";
inline constexpr char kWaitUnlisted[] = "waiting: the printer list does not name this job's printer";

// The reason the job of control record may not be sent from printerDir
// under the printer list entries (listRead false: the list could not be
// read); "" when the list allows it.
std::string ListWaitReason(const std::string& printerDir, const ControlRecord& control,
                           const std::vector<PrinterEntry>& entries, bool listRead);

}  // namespace vprint
