// The two ways the program ends.
#pragma once
#include <cstdint>

// The exit codes of the ordinary stops.
constexpr uint8_t ExitDone = 0;
constexpr uint8_t ExitStartRefused = 255;

// Ends the run with the given exit code; shows nothing.
[[noreturn]] void StopProgram(uint8_t code);
// The segment of the program's code, in which every failing place lies.
constexpr uint16_t CodeSegment = 0x0001;

// Ends the run with the run-time error report; the exit code is the error number's low 8 bits.
[[noreturn]] void FailStop(uint16_t error, uint16_t segment, uint16_t offset);
// Fills the report template: "Runtime error NNN at SSSS:OOOO.", 31 characters and a zero.
void FillReport(char* report, uint16_t error, uint16_t segment, uint16_t offset);
