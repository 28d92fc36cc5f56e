// The run-time error stop, through which a failed text-file step ends the run: the report box,
// then the exit with the error number's low 8 bits. It stands below the program's flow, so that
// the text-file layer's CheckIo reaches it as the flow does.
#pragma once
#include <cstdint>

// The segment of the program's code, in which every failing place lies.
constexpr uint16_t CodeSegment = 0x0001;

// The run-time error report, filled in by FailStop.
constexpr char ReportTemplate[] = "Runtime error 000 at 0000:0000.";

// Ends the run with the run-time error report; the exit code is the error number's low 8 bits.
[[noreturn]] void FailStop(uint16_t error, uint16_t segment, uint16_t offset);
// Fills the report template: "Runtime error NNN at SSSS:OOOO.", 31 characters and a zero.
void FillReport(char* report, uint16_t error, uint16_t segment, uint16_t offset);

// The exit handlers every stop runs first; none is ever registered, so the chain is empty.
void RunExitHandlers();
