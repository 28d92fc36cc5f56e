/*
 * Gives each window its place in a growing list plus one as its handle, so 0 stays free for no
 * window, and a handle keeps its meaning because no entry is removed.
 */
#include "host/boxes/owner_handles.h"

#include <algorithm>
#include <limits>

uint16_t OwnerHandles::HandleOf(unsigned long window) {
  if (window == 0) return 0;
  auto at = std::find(windows_.begin(), windows_.end(), window);
  if (at == windows_.end()) {
    // One window beyond 65535 would wrap its handle to 0.
    if (windows_.size() == std::numeric_limits<uint16_t>::max()) return 0;
    at = windows_.insert(windows_.end(), window);
  }
  return static_cast<uint16_t>(at - windows_.begin() + 1);
}

unsigned long OwnerHandles::WindowOf(uint16_t handle) const {
  return handle != 0 && handle <= windows_.size() ? windows_[handle - 1] : 0;
}
