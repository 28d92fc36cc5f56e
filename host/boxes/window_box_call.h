// What the host hands the window module for one box: the module's entry points and their
// argument, the same on both sides of dlopen.
#pragma once
#include <cstdint>

extern "C" {

struct WindowBoxCall {
  unsigned long owner_window;  // the X window the box belongs to, 0 for none
  const char* title;           // UTF-8
  const char* text;            // UTF-8
  uint16_t style;
  const char* const* icon;  // the window's icon, XPM lines
  int leave_fd;             // readable: the box is to be left; -1 for none
};

// The button pressed; the box's LeftResult when it is closed, leave_fd becomes readable or the
// display is lost; BOX_NOT_SHOWN when no display can be opened.
typedef int16_t (*ShowWindowBoxEntry)(const WindowBoxCall* call);
// Nonzero when a display can be opened now.
typedef int (*WindowDisplayOpensEntry)(void);
// The top-level X window that holds the input focus; 0 for none, or when no display opens.
typedef unsigned long (*FocusedWindowEntry)(void);
}

constexpr const char* SHOW_WINDOW_BOX_ENTRY = "tolverin_show_window_box";
constexpr const char* WINDOW_DISPLAY_OPENS_ENTRY = "tolverin_window_display_opens";
constexpr const char* FOCUSED_WINDOW_ENTRY = "tolverin_focused_window";
