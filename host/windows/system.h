// The Win32 API, without the macros that share names with the Host calls (MessageBox,
// ExitWindows, AnsiToOem, OemToAnsi): the host reaches the system's own by their A and Ex names.
#pragma once
#include <windows.h>

#undef ExitWindows
#undef MessageBox
#undef AnsiToOem
#undef OemToAnsi
