// Message boxes as windows on the X display. The window module, and with it the toolkit, is
// loaded the first time a window is wanted, so that runs without one never load it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "host/boxes/box.h"
#include "host/boxes/box_face.h"

// The X window id of an owner handle, 0 for none.
using OwnerWindow = std::function<unsigned long(uint16_t owner)>;

class WindowBox : public BoxPresenter {
 public:
  // A box is left (LeftResult) once leave_fd is readable; -1 for none. context, in UTF-8, is
  // shown in a row below the buttons.
  WindowBox(BoxTextDecoder to_utf8, OwnerWindow owner_window, int leave_fd,
            BoxContext context = {})
      : to_utf8_(std::move(to_utf8)),
        owner_window_(std::move(owner_window)),
        leave_fd_(leave_fd),
        context_(std::move(context)) {}

  // BOX_NOT_SHOWN when DISPLAY is unset, the module cannot be loaded or the display not opened.
  // A box whose window is closed or whose display is lost is left.
  int16_t Show(const BoxRequest& box) override;
  // Nothing when DISPLAY is unset: no window was asked of any display.
  std::string WhyNotShown() const override { return why_; }

 private:
  BoxTextDecoder to_utf8_;
  OwnerWindow owner_window_;
  int leave_fd_;
  BoxContext context_;
  std::string why_;
};

// Whether a window can be shown now; loads the module unless DISPLAY is unset.
bool WindowDisplayOpens();

// The top-level X window the user is at, 0 for none; loads the module unless DISPLAY is unset.
unsigned long FocusedWindow();

enum class DriveChoice { chosen, cancelled, not_shown };

// Asks for drive C: in a window, the toolkit's file chooser titled title (UTF-8) opening in
// start: a folder or a file, its path in *chosen. not_shown, with why in *chosen, when DISPLAY
// is unset, the module cannot be loaded or the display not opened.
DriveChoice ChooseDriveInWindow(const std::string& title, const std::string& start,
                                std::string* chosen);
