#include "switch/stops.h"

#include "host/dos.h"

namespace {

uint8_t ExitCode = 0;  // the exit code of the stop under way

}  // namespace

void StopProgram(uint8_t code) {
  ExitCode = code;
  RunExitHandlers();
  DosExit(ExitCode);
}
