#include "tests/fuzz/program_reset.h"

// The linker's bounds of the section that holds every zero-started variable of the fuzzer's
// copy of the program (state_section.h).
extern "C" unsigned char __start_tolverin_state[];
extern "C" unsigned char __stop_tolverin_state[];

// Byte by byte and uninstrumented: AddressSanitizer's red zones between the variables lie in
// the section too, and clearing them is no access of the program's.
__attribute__((no_sanitize("address"))) void ResetProgram() {
  for (volatile unsigned char* byte = __start_tolverin_state; byte != __stop_tolverin_state; ++byte)
    *byte = 0;
}
