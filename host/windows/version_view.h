// GetVersion as Windows shows it to a 16-bit program, from what the Win32 call reports.
#pragma once
#include <cstdint>

// The 16-bit view: major version in the low byte, minor in the next. The upper word is left as
// Win32 gave it; the program reads only the lower one.
uint32_t SixteenBitVersion(uint32_t win32_version);
