/*
 * Holds one process-wide AppState, built on first use, and looks up one queue by name under its
 * lock.
 */
#include "ipp/appstate.hpp"

namespace vprint {

AppState& App() {
  static AppState state;
  return state;
}

// Copies the queue and shares the capabilities, so the caller keeps using them after the lock is
// released; caps is null when the map has no entry.
bool QueueOf(const std::string& name, IppQueue& queue, std::shared_ptr<const Capabilities>& caps) {
  AppState& app = App();
  std::lock_guard<std::mutex> hold(app.mutex);
  for (const IppQueue& candidate : app.queues)
    if (candidate.queue == name) {
      queue = candidate;
      auto found = app.caps.find(name);
      caps = found == app.caps.end() ? nullptr : found->second;
      return true;
    }
  return false;
}

}  // namespace vprint
