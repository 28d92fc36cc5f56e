// One message box as a modal FLTK dialog, in the look of a Windows 95 message box.
#pragma once
#include <cstdint>

#include "host/boxes/window_box_call.h"

// Shows the box on the open display and waits for a button; BOX_NOT_SHOWN if it closes unanswered.
int16_t ShowDialog(const WindowBoxCall& call);
