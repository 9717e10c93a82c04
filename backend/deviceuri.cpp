/*
 * Checks queue names against a fixed character set and length, takes the queue out of a vprint
 * device URI, and builds discovery lines whose quoted descriptions cannot be broken by the
 * destination text.
 */
#include "backend/deviceuri.hpp"

#include <algorithm>

namespace vprint {

namespace {

// A 128-byte name is refused by IsUriQueueName, so it gets neither a URI queue nor a discovery
// line.
constexpr size_t kQueueNameMax = 127;  // the longest name the print service gives a queue

bool IsQueueChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-' || c == '+';
}

// Quotes, backslashes and control bytes become "_", so a destination such as a"b gives a_b and
// cannot close the quoted description early.
std::string QuotedText(std::string_view text) {
  std::string out(text);
  std::replace_if(
      out.begin(), out.end(),
      [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < ' '; }, '_');
  return out;
}

}  // namespace

bool IsUriQueueName(std::string_view queue) {
  return !queue.empty() && queue.size() <= kQueueNameMax &&
         std::all_of(queue.begin(), queue.end(), IsQueueChar);
}

std::string QueueFromDeviceUri(std::string_view uri) {
  const std::string scheme = std::string(kDeviceScheme) + ":";
  if (!uri.starts_with(scheme)) return "";
  std::string_view queue = uri.substr(scheme.size());
  while (queue.starts_with('/')) queue.remove_prefix(1);
  return IsUriQueueName(queue) ? std::string(queue) : "";
}

std::string DeviceLine(std::string_view queue, std::string_view destination) {
  // The queue goes unquoted into the URI and description, so only a checked name is used.
  if (!IsUriQueueName(queue)) return "";
  const std::string name = "Vantra " + std::string(queue);
  return "direct " + std::string(kDeviceScheme) + ":/" + std::string(queue) + " \"" + name + "\" \"" + name +
         " (" + QuotedText(destination) + ")\"";
}

}  // namespace vprint
