// The window that has the keyboard focus on the desktop: 16-bit Windows had one focus for all
// programs, Win32 one for each thread; the foreground thread's is the one the user sees.
#pragma once

// The window's HWND, or null when no window has the focus.
void* DesktopFocus();
