// One way of showing a message box: scripted answers, the terminal, or a desktop window.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct BoxRequest {
  uint16_t owner;       // the owner window, 0 for none
  const char* text;
  const char* caption;  // null: the host's default title, "Error"
  uint16_t style;       // MB_OK or MB_YESNOCANCEL, possibly with MB_ICONHAND and MB_SYSTEMMODAL
};

// What Show gives besides IDOK, IDCANCEL, IDYES and IDNO.
constexpr int16_t BOX_NOT_SHOWN = 0;     // this way cannot show the box; a script's "none"
constexpr int16_t BOX_SCRIPT_WRONG = -1; // a scripted answer names a button the box does not have

// What the run works on, in UTF-8, as a box shows it beside its text; asked for when a box is shown.
using BoxContext = std::function<std::string()>;

class BoxPresenter {
 public:
  virtual ~BoxPresenter() = default;
  virtual int16_t Show(const BoxRequest& box) = 0;
  // Why the last box was not shown, in a few words; empty when there is nothing to tell.
  virtual std::string WhyNotShown() const { return {}; }
};
