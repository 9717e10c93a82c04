// Held jobs: a job that failed too often after reaching its printer is kept
// in the spool, out of the queue, until the administrator releases it.
//
// A held job keeps its control and data file; the daemon adds the marker
// "<printerDir>/.held.<control file name>" holding one line
// "<attempts>\t<last reason>" (the reason escaped as in the history). The
// marker is written like every bookkeeping file of the daemon (ownfile.hpp)
// and believed only when root or the reader itself owns it, so no user can
// hold another user's job by planting a marker.
//
// How many failed attempts that reached the printer hold a job is set per
// queue by the administrator in the file "M6zzholdafter" beside the printer
// list (lines "queue count"), which the list's readers never see.
#pragma once

#include <string>

namespace vprint {

inline constexpr char kHeldMarkerPrefix[] = ".held.";
inline constexpr char kHoldAfterFileName[] = "M6zzholdafter";
inline constexpr int kDefaultHoldAfterAttempts = 3;
inline constexpr int kMostHoldAfterAttempts = 1000;

struct HoldInfo {
  int attempts = 0;    // failed attempts when the job was held
  std::string reason;  // the last failure's reason
};

// "<printerDir>/.held.<ctrlName>".
std::string HeldMarkerPath(const std::string& printerDir, const std::string& ctrlName);

// True when the job of control file ctrlName is held; out (when given)
// receives the marker's content.
bool IsHeld(const std::string& printerDir, const std::string& ctrlName, HoldInfo* out = nullptr);
// Holds the job: writes its marker. False when it cannot be written.
bool HoldJob(const std::string& printerDir, const std::string& ctrlName, int attempts,
             const std::string& reason);
// Releases the job: removes its marker, so the job is in its place in queue
// order again. False when the job was not held.
bool ReleaseJob(const std::string& printerDir, const std::string& ctrlName);

// The status text of a held job: "held after N failed attempts: <reason>".
std::string HeldStatusText(const HoldInfo& info);

// "<directory of listPath>/M6zzholdafter".
std::string HoldAfterPath(const std::string& listPath);
// The limit of queue in the file at path; kDefaultHoldAfterAttempts when
// the file or the queue's line is missing or its count is not a number from
// 1 to kMostHoldAfterAttempts.
int HoldAfterAttemptsIn(const std::string& path, const std::string& queue);
// The same for the printer list of this installation (PrinterListPath).
int HoldAfterAttempts(const char* queue);
// Sets queue's limit in the file at path, keeping the other queues' lines;
// written under a temporary name and renamed into place. False when count
// is out of range or the file cannot be written.
bool SetHoldAfterAttempts(const std::string& path, const std::string& queue, int count);

}  // namespace vprint
