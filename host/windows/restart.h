// Restarting Windows, as 16-bit ExitWindows(EW_REBOOTSYSTEM) did.
#pragma once
#include <cstdint>

// Asks Windows to restart for the 16-bit exit code given: 0 when it goes ahead, else the Win32
// error of the refusal.
unsigned long RestartWindows(uint32_t code);
