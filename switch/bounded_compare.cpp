#include "switch/bounded_compare.h"

namespace {
uint8_t Fold(uint8_t c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }
}  // namespace

int16_t BoundedCompare(const char* text, const char* pattern, uint16_t limit) {
  // the pattern's terminating zero, when within the limit, is the last position compared
  for (uint16_t i = 0; i < limit; ++i) {
    uint8_t t = Fold(static_cast<uint8_t>(text[i]));
    uint8_t p = Fold(static_cast<uint8_t>(pattern[i]));
    if (t != p) return static_cast<int16_t>(t - p);
    if (p == 0) break;
  }
  return 0;
}
