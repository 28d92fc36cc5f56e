#include "host/windows/version_view.h"

namespace {

// Bit 31 of the Win32 version is set on the Windows platform (95, 98, ME) and under Win32s; the
// major version then tells the two apart.
constexpr uint32_t NOT_NT = 0x80000000;

struct View {
  bool not_nt;          // Windows platform or Win32s, rather than NT
  uint8_t lowest_major; // the Win32 major version from which the row holds
  uint8_t major, minor; // what a 16-bit program is told
  const char* why;
};

// The first row that fits gives the view.
constexpr View VIEWS[] = {
    {true, 4, 3, 95, "Windows 95, 98 and ME tell 16-bit programs 3.95, whatever their 4.x"},
    {true, 0, 3, 10, "Win32s runs on Windows 3.1, which is what 16-bit programs see: 3.10"},
    {false, 0, 3, 10, "NT runs 16-bit programs in WOW, which reports 3.10 on every NT version"},
};

}  // namespace

uint32_t SixteenBitVersion(uint32_t win32_version) {
  const bool not_nt = (win32_version & NOT_NT) != 0;
  const uint8_t major = win32_version & 0xFF;
  for (const View& view : VIEWS) {
    if (view.not_nt == not_nt && major >= view.lowest_major) {
      return (win32_version & 0xFFFF0000) | static_cast<uint32_t>(view.minor) << 8 | view.major;
    }
  }
  return win32_version;  // not reached: the last row takes every NT
}
