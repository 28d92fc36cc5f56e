// Sectors or clusters moved in runs of adjacent numbers, each run one request to the device.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Calls transfer(first, count, at) for each run of units, at the run's byte offset in a buffer
// that holds every unit in turn, unit_bytes each; the first error ends it.
template <typename Transfer>
int InRuns(const std::vector<uint32_t>& units, uint32_t unit_bytes, Transfer transfer) {
  for (size_t start = 0; start < units.size();) {
    size_t end = start + 1;
    while (end < units.size() && units[end] == units[end - 1] + 1) ++end;
    const uint32_t count = static_cast<uint32_t>(end - start);
    if (const int error = transfer(units[start], count, start * unit_bytes)) return error;
    start = end;
  }
  return 0;
}
