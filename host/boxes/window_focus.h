// The window the user is at: the top-level window that holds the input focus of the display.
#pragma once
#include <X11/Xlib.h>

// The nearest window around the focus that a window manager has taken on, else the one just
// below the root; 0 when the focus is on no window, on the root, or follows the pointer.
Window FocusedTopLevel(Display* display);
