// Copies of at most 128 bytes, as the program's requests are, made inline: two moves of the
// largest fixed size that fits, the second ending where the bytes end (they overlap in the
// middle), so no call, no loop and no dispatch on the processor as the C library's has.
#pragma once
#include <cstddef>
#include <cstring>

constexpr size_t ShortCopyMax = 128;

inline void CopyShort(void* to, const void* from, size_t count) {
  auto* t = static_cast<unsigned char*>(to);
  auto* f = static_cast<const unsigned char*>(from);
  if (count >= 64) {
    std::memcpy(t, f, 64);
    std::memcpy(t + count - 64, f + count - 64, 64);
  } else if (count >= 16) {
    if (count >= 32) {
      std::memcpy(t, f, 32);
      std::memcpy(t + count - 32, f + count - 32, 32);
    } else {
      std::memcpy(t, f, 16);
      std::memcpy(t + count - 16, f + count - 16, 16);
    }
  } else if (count >= 4) {
    if (count >= 8) {
      std::memcpy(t, f, 8);
      std::memcpy(t + count - 8, f + count - 8, 8);
    } else {
      std::memcpy(t, f, 4);
      std::memcpy(t + count - 4, f + count - 4, 4);
    }
  } else if (count != 0) {
    t[0] = f[0];
    t[count / 2] = f[count / 2];
    t[count - 1] = f[count - 1];
  }
}
