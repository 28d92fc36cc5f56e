// How a box is laid out and drawn on a character screen: a frame centred on the screen, the
// caption in its title bar, the text wrapped to it, and the buttons with the focused one marked.
#pragma once
#include <cstdint>
#include <string>

#include "host/boxes/box_face.h"
#include "host/boxes/screen_text.h"

// The colour pairs the box draws with, where the terminal has colours.
constexpr short TITLE_COLOURS = 1;
constexpr short STOP_COLOURS = 2;

struct BoxPicture {
  std::wstring title;
  std::wstring text;
  uint16_t style;
};

// Draws the whole box on stdscr at the screen's present size, and shows it.
void DrawBox(const BoxPicture& picture, const BoxFocus& focus);
