// A pattern of up to 16 characters that a text is tested to begin with, ASCII letters in either
// case, as BoundedCompare over the pattern's length finds: 8 bytes at a time, no byte loop.
// A letter matches its two cases when the 0x20 bit is set on both sides; any other byte must be
// the same.
#pragma once
#include <cstdint>
#include <cstring>

class FoldedPrefix {
 public:
  static constexpr uint16_t MAX = 16;
  // The text a test reads holds at least MAX bytes, whatever the pattern's length.
  static constexpr uint16_t TEXT_SPAN = MAX;

  constexpr FoldedPrefix(const char* pattern, uint16_t length) {
    for (uint16_t i = 0; i < length && i < MAX; ++i) {
      const uint8_t byte = static_cast<uint8_t>(pattern[i]);
      const uint8_t lower = byte | 0x20;
      const uint8_t fold = lower >= 'a' && lower <= 'z' ? 0x20 : 0;
      const unsigned shift = 8 * (i % 8);
      bits_[i / 8] |= uint64_t{static_cast<uint8_t>(byte | fold)} << shift;
      fold_[i / 8] |= uint64_t{fold} << shift;
      used_[i / 8] |= uint64_t{0xFF} << shift;
    }
  }

  bool Begins(const char* text) const {
    uint64_t low, high;
    std::memcpy(&low, text, 8);
    std::memcpy(&high, text + 8, 8);
    return ((((low | fold_[0]) ^ bits_[0]) & used_[0]) |
            (((high | fold_[1]) ^ bits_[1]) & used_[1])) == 0;
  }

 private:
  uint64_t bits_[2] = {};  // the pattern's bytes, letters in lower case (little-endian words)
  uint64_t fold_[2] = {};  // 0x20 at each letter
  uint64_t used_[2] = {};  // 0xFF at each byte of the pattern
};
