// The window module's entry points: message boxes as FLTK dialogs on the X display. The host
// loads this module only when a window is wanted.
#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <type_traits>

#include "host/boxes/box.h"
#include "host/boxes/window_box_call.h"
#include "host/boxes/window_chooser.h"
#include "host/boxes/window_dialog.h"
#include "host/boxes/toolkit_preferences.h"
#include "host/boxes/window_focus.h"
#include "host/boxes/x_errors.h"

namespace {

// The toolkit ends the process when it cannot open a display itself, so the module opens it.
// The connection is kept from the first ask on: a server whose last client leaves resets, and
// refuses the next one for a moment.
bool DisplayOpen() {
  if (DisplayLost()) return false;
  if (fl_display != nullptr) return true;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  fl_open_display(display);
  SurviveDisplayLoss(display);
  ReadToolkitOptions();
  return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int16_t tolverin_show_window_box(
    const WindowBoxCall* call) {
  if (!DisplayOpen()) return BOX_NOT_SHOWN;
  return ShowDialog(*call);
}

extern "C" __attribute__((visibility("default"))) int tolverin_window_display_opens() {
  return DisplayOpen() ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) unsigned long tolverin_focused_window() {
  return DisplayOpen() ? FocusedTopLevel(fl_display) : 0;
}

extern "C" __attribute__((visibility("default"))) int tolverin_choose_drive(
    const DriveChooserCall* call) {
  if (!DisplayOpen()) return DRIVE_CHOOSER_NOT_SHOWN;
  return ChooseDriveWindow(*call);
}

static_assert(std::is_same_v<decltype(&tolverin_show_window_box), ShowWindowBoxEntry>);
static_assert(std::is_same_v<decltype(&tolverin_window_display_opens), WindowDisplayOpensEntry>);
static_assert(std::is_same_v<decltype(&tolverin_focused_window), FocusedWindowEntry>);
static_assert(std::is_same_v<decltype(&tolverin_choose_drive), ChooseDriveEntry>);
