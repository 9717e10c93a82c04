// Device URIs of the backend, "vprint:/QUEUE", and the discovery lines that
// offer one per queue of the printer list to the print service.
//
// The URI is configuration (written by the administrator with lpadmin), but
// the queue name in it is checked before it is looked up: only a plain word
// can name a queue.
#pragma once

#include <string>
#include <string_view>

namespace vprint {

inline constexpr char kDeviceScheme[] = "vprint";

// True for a queue name that fits a device URI and a discovery line: not
// empty, at most 127 bytes, and only letters, digits, ".", "_", "-" and "+".
bool IsUriQueueName(std::string_view queue);

// The queue that "vprint:/QUEUE" (or "vprint:QUEUE", "vprint://QUEUE")
// names; "" for another scheme or a name that IsUriQueueName refuses.
std::string QueueFromDeviceUri(std::string_view uri);

// The discovery line of one queue, in the backend format
//   direct vprint:/lab1 "Vantra lab1" "Vantra lab1 (10.1.2.3)"
// with the printer's destination from the printer list in the description
// (quotes and backslashes in it become "_"); "" for a queue name that
// IsUriQueueName refuses.
std::string DeviceLine(std::string_view queue, std::string_view destination);

}  // namespace vprint
