// How a box is laid out and drawn on a character screen: a frame centred on the screen, the
// caption in its title bar, the text wrapped to it, and the buttons with the focused one marked.
// A small screen gets the box drawn tighter (narrower margins, no blank rows, shorter buttons,
// buttons on more rows) until the whole text and every button fit.
// (No member or parameter here is named lines, columns or buttons: term.h makes those macros.)
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/boxes/box_face.h"
#include "host/boxes/screen_text.h"

// The colour pairs the box draws with, where the terminal has colours.
constexpr short TITLE_COLOURS = 1;
constexpr short STOP_COLOURS = 2;

struct BoxPicture {
  std::wstring title;
  std::wstring text;
  uint16_t style;
  std::wstring context;  // shown on the screen's last row where the box leaves it free
};

// Where a button's cell stands, in box rows and columns.
struct ButtonPlace {
  int row, column;
};

// The box as it is drawn on a screen of a given size.
struct BoxLayout {
  int top, left, height, width;  // on the screen
  int margin;                    // blank columns inside each border
  int text_row;                  // the box row of the first line of text
  int text_rows;                 // how many lines of text are shown
  int body_rows;                 // the rows for the text and the stop sign
  std::vector<std::wstring> text_lines;
  bool rule;        // a rule under the title bar
  bool stop_icon;   // the stop sign beside the text
  bool padded;      // every button as wide as the widest
  int bracket_gap;  // blanks between a button's bracket and its label
  std::vector<ButtonPlace> button_places;
  bool fits;  // the whole text and every button are shown
};

// The tightest layout needed for the box to fit the screen; the tightest of all when none does,
// its text then cut short (never its buttons).
BoxLayout ArrangeBox(const BoxPicture& picture, std::span<const BoxButton> box_buttons,
                     int screen_rows, int screen_columns);

// A button's cell as the layout draws it: "[ Yes ]" when focused, "< No >" otherwise.
std::wstring ButtonCell(const BoxLayout& layout, std::span<const BoxButton> box_buttons,
                        size_t index, bool focused);

// Draws the whole box on stdscr at the screen's present size, and shows it.
void DrawBox(const BoxPicture& picture, const BoxFocus& focus);
