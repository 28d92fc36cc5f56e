// What the box's X window tells the window manager beyond what the toolkit says.
#pragma once
#include <X11/Xlib.h>

// Keeps the box with its owner window; nothing when the owner is 0 or no longer exists.
void MakeTransientFor(Display* display, Window box, Window owner);

// Keeps a system-modal box above every other window.
void KeepAboveAll(Display* display, Window box);
