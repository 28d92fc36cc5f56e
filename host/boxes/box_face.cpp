/*
 * Maps a box's style bits to a fixed row of buttons, and turns keys and letters into the result of
 * one of them. ButtonsOf is the source for the rest: LeftResult and BoxFocus search the row it
 * returns. The rows are constants with static storage, so a span of one never dangles.
 */
#include "host/boxes/box_face.h"

#include <array>

#include "host/ascii_case.h"
#include "host/win16.h"

namespace {

constexpr BoxButton OK{IDOK, "OK", 0};
constexpr BoxButton CANCEL{IDCANCEL, "Cancel", 0};
constexpr BoxButton YES{IDYES, "Yes", 'Y'};
constexpr BoxButton NO{IDNO, "No", 'N'};

constexpr std::array<BoxButton, 1> OK_ONLY{OK};
constexpr std::array<BoxButton, 2> OK_CANCEL{OK, CANCEL};
constexpr std::array<BoxButton, 3> YES_NO_CANCEL{YES, NO, CANCEL};
constexpr std::array<BoxButton, 2> YES_NO{YES, NO};

}  // namespace

const char* TitleOf(const BoxRequest& box) { return box.caption ? box.caption : DEFAULT_BOX_TITLE; }

std::span<const BoxButton> ButtonsOf(uint16_t style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return OK_CANCEL;
    case MB_YESNOCANCEL:
      return YES_NO_CANCEL;
    case MB_YESNO:
      return YES_NO;
    default:
      return OK_ONLY;  // the program asks for no other type
  }
}

int16_t LeftResult(uint16_t style) {
  const std::span<const BoxButton> buttons = ButtonsOf(style);
  for (const BoxButton& button : buttons) {
    if (button.result == IDCANCEL) return IDCANCEL;
  }
  // Yes/No has no Cancel, so leaving it gives IDNO.
  return buttons.back().result;
}

bool ShowsStopIcon(uint16_t style) { return (style & MB_ICONMASK) == MB_ICONHAND; }

bool StaysAboveAll(uint16_t style) { return (style & MB_MODEMASK) == MB_SYSTEMMODAL; }

void BoxFocus::Focus(size_t index) {
  // An index past the row is ignored, which keeps focused_ valid for Press.
  if (index < buttons_.size()) focused_ = index;
}

std::optional<int16_t> BoxFocus::Press(BoxKey key) {
  const size_t count = buttons_.size();
  switch (key) {
    case BoxKey::next:
      focused_ = (focused_ + 1) % count;
      return std::nullopt;
    case BoxKey::previous:
      // Adding count first keeps the unsigned index from going below zero: from button 0 of 3, (0
      // + 3 - 1) % 3 is 2.
      focused_ = (focused_ + count - 1) % count;
      return std::nullopt;
    case BoxKey::press:
      return buttons_[focused_].result;
    case BoxKey::escape:
      for (const BoxButton& button : buttons_) {
        if (button.result == IDCANCEL) return IDCANCEL;
      }
      if (count == 1) return buttons_[0].result;
      return std::nullopt;  // a Yes/No box cannot be escaped
  }
  return std::nullopt;
}

std::optional<int16_t> BoxFocus::Letter(char letter) const {
  const char upper = AsciiUpper(letter);
  for (const BoxButton& button : buttons_) {
    // Mnemonics are stored as capitals, so only the typed letter is folded. The test for 0 keeps a
    // NUL letter from pressing a button without a mnemonic.
    if (button.mnemonic != 0 && button.mnemonic == upper) return button.result;
  }
  return std::nullopt;
}
