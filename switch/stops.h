// The two ways the program ends: the ordinary stop here, the run-time error stop below the flow
// (services/fail_stop.h), where the text-file layer reaches it too.
#pragma once
#include <cstdint>

#include "services/fail_stop.h"

// The exit codes of the ordinary stops.
constexpr uint8_t ExitDone = 0;
constexpr uint8_t ExitStartRefused = 255;

// Ends the run with the given exit code; shows nothing.
[[noreturn]] void StopProgram(uint8_t code);
