// What a message box shows whichever way it is drawn: its title, its buttons, its icon, and how
// the keys press the buttons.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/boxes/box.h"

// The title of a box that is given no caption.
constexpr const char* DEFAULT_BOX_TITLE = "Error";

struct BoxButton {
  int16_t result;  // what pressing it gives: IDOK, IDCANCEL, IDYES or IDNO
  const char* label;
  char mnemonic;  // the letter that presses it from anywhere in the box, 0 for none
};

const char* TitleOf(const BoxRequest& box);

// A box's text and caption in UTF-8, from the Windows-1252 the program holds.
using BoxTextDecoder = std::function<std::string(std::string_view ansi)>;

// The buttons of the style's type, left to right; the first is the default. The one table of
// buttons: a scripted answer must name one of them too.
std::span<const BoxButton> ButtonsOf(uint16_t style);

// What a box gives when it is left without a button being pressed (Esc, its window closed, the
// user's terminal or display gone, a stop signal): Cancel where it has that button, else its
// last one, OK in a box with OK alone.
int16_t LeftResult(uint16_t style);

bool ShowsStopIcon(uint16_t style);
bool StaysAboveAll(uint16_t style);  // a system-modal box stays above every other window

// The keys of a box, whatever device they come from.
enum class BoxKey {
  next,      // Tab, Right, Down
  previous,  // Shift+Tab, Left, Up
  press,     // Enter, Space: the focused button
  escape,    // Esc, or the window's close button
};

// The focus among a box's buttons, and what each key does with it.
class BoxFocus {
 public:
  explicit BoxFocus(uint16_t style) : buttons_(ButtonsOf(style)) {}

  std::span<const BoxButton> Buttons() const { return buttons_; }
  size_t Focused() const { return focused_; }
  void Focus(size_t index);

  // The result the key gives, or nothing when the box stays: moves wrap around the buttons.
  std::optional<int16_t> Press(BoxKey key);
  // The result of the button whose mnemonic the letter is, in either case.
  std::optional<int16_t> Letter(char letter) const;

 private:
  std::span<const BoxButton> buttons_;
  size_t focused_ = 0;
};
