#include "services/fail_stop.h"

#include <cstring>

#include "host/dos.h"
#include "host/win16.h"

namespace {

// The exit code and failing place of the stop under way.
uint8_t ExitCode = 0;
uint16_t ErrorSegment = 0;
uint16_t ErrorOffset = 0;

// Writes value into the digits that end at last, right-aligned and zero-filled.
void PutDigits(char* last, unsigned value, unsigned base, int digits) {
  static constexpr char numerals[] = "0123456789ABCDEF";
  for (int i = 0; i < digits; ++i, value /= base) *(last - i) = numerals[value % base];
}

}  // namespace

void RunExitHandlers() {}

void FillReport(char* report, uint16_t error, uint16_t segment, uint16_t offset) {
  std::memcpy(report, ReportTemplate, sizeof ReportTemplate);
  PutDigits(report + 16, error & 0xFF, 10, 3);
  PutDigits(report + 24, segment, 16, 4);
  PutDigits(report + 29, offset, 16, 4);
}

void FailStop(uint16_t error, uint16_t segment, uint16_t offset) {
  ExitCode = static_cast<uint8_t>(error & 0xFF);
  ErrorSegment = segment;
  ErrorOffset = offset;
  RunExitHandlers();
  char report[sizeof ReportTemplate];
  FillReport(report, error, ErrorSegment, ErrorOffset);
  MessageBox(0, report, nullptr, MB_ICONHAND | MB_SYSTEMMODAL);
  DosExit(ExitCode);
}
