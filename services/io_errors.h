// The error numbers the text-file layer sets itself; the host's own numbers pass unchanged.
#pragma once
#include <cstdint>

constexpr uint16_t DiskWriteError = 101;       // the host wrote fewer bytes than asked
constexpr uint16_t FileNotAssigned = 102;      // opened before AssignText
constexpr uint16_t FileNotOpen = 103;          // closed while not open
constexpr uint16_t FileNotOpenForInput = 104;  // read while not open for reading
constexpr uint16_t FileNotOpenForOutput = 105; // written while not open for writing
