// The window handles the host gives out for X windows: small numbers, one for each window met,
// that a box's owner handle is turned back into.
#pragma once
#include <cstdint>
#include <vector>

class OwnerHandles {
 public:
  // 0 for no window (0), and once every handle is given out.
  uint16_t HandleOf(unsigned long window);
  // 0 for a handle never given out.
  unsigned long WindowOf(uint16_t handle) const;

 private:
  std::vector<unsigned long> windows_;  // handle N names windows_[N - 1]
};
