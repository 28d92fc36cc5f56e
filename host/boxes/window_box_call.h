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
  const char* context;      // UTF-8, a row below the buttons saying what the run works on; "" none
};

// What the host hands the window module to ask for drive C:.
struct DriveChooserCall {
  const char* title;              // UTF-8
  const char* start;              // the directory the chooser opens in
  const char* const* icon;        // the window's icon, XPM lines
  char* chosen;                   // the path picked, zero-terminated
  unsigned long chosen_room;      // bytes at chosen
};

// The button pressed; the box's LeftResult when it is closed, leave_fd becomes readable or the
// display is lost; BOX_NOT_SHOWN when no display can be opened.
typedef int16_t (*ShowWindowBoxEntry)(const WindowBoxCall* call);
// Nonzero when a display can be opened now.
typedef int (*WindowDisplayOpensEntry)(void);
// The top-level X window that holds the input focus; 0 for none, or when no display opens.
typedef unsigned long (*FocusedWindowEntry)(void);
// DRIVE_CHOSEN with the path at call->chosen, DRIVE_NOT_CHOSEN when the chooser is cancelled or
// closed, DRIVE_CHOOSER_NOT_SHOWN when no display can be opened, DRIVE_PATH_TOO_LONG.
typedef int (*ChooseDriveEntry)(const DriveChooserCall* call);
}

constexpr int DRIVE_CHOSEN = 1;
constexpr int DRIVE_NOT_CHOSEN = 0;
constexpr int DRIVE_CHOOSER_NOT_SHOWN = -1;
constexpr int DRIVE_PATH_TOO_LONG = -2;

constexpr const char* SHOW_WINDOW_BOX_ENTRY = "tolverin_show_window_box";
constexpr const char* WINDOW_DISPLAY_OPENS_ENTRY = "tolverin_window_display_opens";
constexpr const char* FOCUSED_WINDOW_ENTRY = "tolverin_focused_window";
constexpr const char* CHOOSE_DRIVE_ENTRY = "tolverin_choose_drive";
