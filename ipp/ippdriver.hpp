// The IPP server's view of one queue: the driver that describes its printer
// from the PPD's capabilities, and the device "vprint:/QUEUE" that stands for
// the suite's queue (jobs never write to it: they are handed to the queue by
// the job callbacks, ipp/ippjob.hpp).
#pragma once

#include <pappl/pappl.h>

#include "ipp/capabilities.hpp"

namespace vprint {

inline constexpr char kIppDriverName[] = "vprint";
inline constexpr char kIppDeviceScheme[] = "vprint";

// Registers the device scheme; once per process.
void AddQueueDeviceScheme();

// The driver callback of the system: fills the printer's driver data from
// the capabilities of the queue that device_uri names.
bool QueueDriverCallback(pappl_system_t* system, const char* driver_name, const char* device_uri,
                         const char* device_id, pappl_pr_driver_data_t* driver_data, ipp_t** driver_attrs,
                         void* data);

// Fills driver data from capabilities (which must outlive the printer).
void FillDriverData(const Capabilities& caps, pappl_pr_driver_data_t& data);

}  // namespace vprint
