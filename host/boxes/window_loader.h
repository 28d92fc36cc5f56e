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
  WindowBox(BoxTextDecoder to_utf8, OwnerWindow owner_window)
      : to_utf8_(std::move(to_utf8)), owner_window_(std::move(owner_window)) {}

  // BOX_NOT_SHOWN when DISPLAY is unset, the module cannot be loaded or the display not opened.
  int16_t Show(const BoxRequest& box) override;
  // Nothing when DISPLAY is unset: no window was asked of any display.
  std::string WhyNotShown() const override { return why_; }

 private:
  BoxTextDecoder to_utf8_;
  OwnerWindow owner_window_;
  std::string why_;
};

// Whether a window can be shown now; loads the module unless DISPLAY is unset.
bool WindowDisplayOpens();

// The top-level X window the user is at, 0 for none; loads the module unless DISPLAY is unset.
unsigned long FocusedWindow();
