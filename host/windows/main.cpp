// tolverin on Windows: the process's entry, with no C runtime beneath it (runtime.cpp holds the
// little the program needs), runs the program on the Windows host.
#include "host/windows/windows_host.h"
#include "switch/program.h"

extern "C" void RunStaticConstructors();

extern "C" [[noreturn]] void __stdcall TolverinStart() {
  RunStaticConstructors();
  static WindowsHost host;  // 10 KiB of file slots: kept off the stack
  UseHost(host);
  ProgramEntry();
}
