// One message box as a modal FLTK dialog, in the look of a Windows 95 message box.
#pragma once
#include <cstdint>

#include "host/boxes/window_box_call.h"

// Shows the box on the open display and waits for a button, or for it to be left (LeftResult):
// closed, the call's leave_fd readable, or the display lost.
int16_t ShowDialog(const WindowBoxCall& call);
