// Restarting Windows, as 16-bit ExitWindows(EW_REBOOTSYSTEM) did.
#pragma once
#include <cstdint>

// Asks Windows to restart for the 16-bit exit code given; true when it goes ahead.
bool RestartWindows(uint32_t code);
