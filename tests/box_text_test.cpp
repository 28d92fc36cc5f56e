// A box's text on a character screen: decoded from UTF-8, wrapped, and laid out to fit.
#include <gtest/gtest.h>

#include "host/boxes/screen_text.h"
#include "host/boxes/terminal_layout.h"
#include "host/win16.h"

namespace {

struct WrapCase {
  std::wstring text;
  size_t width;
  std::vector<std::wstring> lines;
};

// A line may fill the width exactly: "Restart in" is 10 wide. Spaces inside a line stay, but a run
// of them at a break is dropped. A word longer than the line is cut at the width, not at its
// hyphens: 21 characters at width 8 give 8, 8 and 5. A \r\n is one break, as is either alone; a
// tab becomes a space, the control character \x01 a question mark, and empty text still gives one
// line.
const WrapCase WRAP_CASES[] = {
    {L"Restart in MSDOS mode now?", 40, {L"Restart in MSDOS mode now?"}},
    {L"Restart in MSDOS mode now?", 10, {L"Restart in", L"MSDOS mode", L"now?"}},
    {L"Restart in MSDOS", 7, {L"Restart", L"in", L"MSDOS"}},
    {L"a  b   c", 20, {L"a  b   c"}},
    {L"one    two", 5, {L"one", L"two"}},
    {L"Runtime-error-at-0001", 8, {L"Runtime-", L"error-at", L"-0001"}},
    {L"first\nsecond\r\nthird\rfourth", 20, {L"first", L"second", L"third", L"fourth"}},
    {L"above\n\nbelow", 20, {L"above", L"", L"below"}},
    {L"tab\there\x01", 20, {L"tab here?"}},
    {L"", 20, {L""}},
};

TEST(WrapText, LinesFitTheWidth) {
  for (const WrapCase& c : WRAP_CASES) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " / " + std::to_string(c.width));
    EXPECT_EQ(WrapText(c.text, c.width), c.lines);
  }
}

TEST(WideFromUtf8, DecodesAndReplacesBadBytes) {
  EXPECT_EQ(WideFromUtf8("Win'95 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC"), L"Win'95 \u00E9t\u00E9 \u20AC");
  // The literal is split because \xFFb would be read as a single hex escape.
  EXPECT_EQ(WideFromUtf8("a\xFF"
                         "b"),
            L"a\uFFFDb");
  // A sequence cut off by the end of the text gives one replacement character.
  EXPECT_EQ(WideFromUtf8("cut \xC3"), L"cut \uFFFD");
}

}  // namespace

// The program's boxes on screens from roomy to small: every line of text and every button is
// shown inside the frame, without overlapping.
TEST(ArrangeBox, EveryBoxFitsSmallScreensWhole) {
  const std::pair<std::wstring, uint16_t> boxes[] = {
      {L"Restart in Win'95 mode now?", MB_YESNOCANCEL},
      {L"Win'95 mode will be active upon next reboot.", MB_OK},
      {L"Invalid format for MSDOS.*!", MB_OK},
      {L"Runtime error 002 at 0001:0127.", MB_ICONHAND | MB_SYSTEMMODAL},
  };
  // Rows first, then columns; the trace below prints them the other way round.
  const std::pair<int, int> screens[] = {{24, 80}, {20, 44}, {8, 30}, {8, 24}, {6, 30}};
  for (const auto& [text, style] : boxes) {
    for (const auto& [rows, columns] : screens) {
      SCOPED_TRACE(std::string(text.begin(), text.end()) + " on " + std::to_string(columns) +
                   "x" + std::to_string(rows));
      const BoxPicture picture{L"Tolverin v1.00  -  Morrowgale", text, style, L""};
      const std::span<const BoxButton> buttons = ButtonsOf(style);
      const BoxLayout layout = ArrangeBox(picture, buttons, rows, columns);
      EXPECT_TRUE(layout.fits);
      EXPECT_LE(layout.top + layout.height, rows);
      EXPECT_LE(layout.left + layout.width, columns);
      EXPECT_EQ(layout.text_rows, static_cast<int>(layout.text_lines.size()));
      // The column where the text starts, after the border, the margin and 7 columns for a stop
      // icon: 10 with margin 2 and the icon. A line of 20 characters then needs a width of at
      // least 31.
      const int text_right = 1 + layout.margin + (layout.stop_icon ? 7 : 0);
      for (const std::wstring& line : layout.text_lines) {
        EXPECT_LE(text_right + static_cast<int>(line.size()), layout.width - 1);
      }
      ASSERT_EQ(layout.button_places.size(), buttons.size());
      int last_row = layout.text_row + layout.text_rows - 1, last_end = 0;
      for (size_t i = 0; i < buttons.size(); ++i) {
        const ButtonPlace place = layout.button_places[i];
        const int width = static_cast<int>(ButtonCell(layout, buttons, i, i == 0).size());
        EXPECT_GT(place.row, layout.text_row + layout.text_rows - 1);  // below the text
        EXPECT_LT(place.row, layout.height - 1);                       // above the border
        EXPECT_GE(place.column, 1);
        EXPECT_LE(place.column + width, layout.width - 1);
        // last_end is the column just after the previous cell, and the next must lie beyond it, so
        // one column stays blank: after a cell of 10 at column 3, the next on that row starts at
        // 14 or later.
        EXPECT_TRUE(place.row > last_row || place.column > last_end);  // after the one before
        last_row = place.row;
        last_end = place.column + width;
      }
    }
  }
}

// A roomy screen keeps the full look: margins, blank rows, buttons as wide as the widest.
TEST(ArrangeBox, RoomyScreenGetsTheFullLook) {
  const BoxPicture picture{L"Caption", L"Restart in MSDOS mode now?", MB_YESNOCANCEL, L""};
  const BoxLayout layout = ArrangeBox(picture, ButtonsOf(MB_YESNOCANCEL), 24, 80);
  EXPECT_EQ(layout.margin, 2);
  EXPECT_TRUE(layout.rule);
  EXPECT_EQ(layout.text_row, 4);
  // Cancel, the widest label, sets the cell: 6 letters, a space each side and the brackets make
  // 10, so No gets 3 spaces each side.
  EXPECT_EQ(ButtonCell(layout, ButtonsOf(MB_YESNOCANCEL), 1, false), L"<   No   >");
}
