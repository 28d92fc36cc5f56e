#include "host/boxes/terminal_layout.h"

#include <ncurses.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int WIDEST_TEXT = 60;
constexpr int NARROWEST_INSIDE = 20;
constexpr int FRAME_AND_MARGINS = 6;  // a border and two blank columns on either side
constexpr int ROWS_BESIDE_TEXT = 7;   // borders, title bar, its rule, the gaps and the buttons
constexpr int BUTTON_GAP = 2;

// A stop sign: a white cross on red.
constexpr const wchar_t* STOP_ICON[] = {L" \\ / ", L"  X  ", L" / \\ "};
constexpr int STOP_ROWS = 3;
constexpr int STOP_COLUMNS = 7;  // the sign and the gap after it

struct Layout {
  int top, left, height, width;
  std::vector<std::wstring> lines;
  int text_rows;
};

size_t ButtonLabelWidth(const BoxFocus& focus) {
  size_t widest = 0;
  for (const BoxButton& button : focus.Buttons())
    widest = std::max(widest, std::char_traits<char>::length(button.label));
  return widest;
}

int ButtonRowWidth(const BoxFocus& focus) {
  const int count = static_cast<int>(focus.Buttons().size());
  return count * (static_cast<int>(ButtonLabelWidth(focus)) + 4) + (count - 1) * BUTTON_GAP;
}

Layout Arrange(const BoxPicture& picture, const BoxFocus& focus, int rows, int columns) {
  const bool stop = ShowsStopIcon(picture.style);
  const int icon = stop ? STOP_COLUMNS : 0;
  Layout layout{};
  const int wrap = std::max(1, std::min(WIDEST_TEXT, columns - FRAME_AND_MARGINS - icon));
  layout.lines = WrapText(picture.text, static_cast<size_t>(wrap));
  int text_width = 0;
  for (const std::wstring& line : layout.lines) {
    text_width = std::max(text_width, static_cast<int>(line.size()));
  }
  const int inside = std::max({text_width + icon, ButtonRowWidth(focus),
                               static_cast<int>(picture.title.size()) + 2, NARROWEST_INSIDE});
  layout.width = std::min(columns, inside + FRAME_AND_MARGINS);
  const int body = std::max(static_cast<int>(layout.lines.size()), stop ? STOP_ROWS : 0);
  layout.height = std::min(rows, body + ROWS_BESIDE_TEXT);
  layout.text_rows = std::max(0, layout.height - ROWS_BESIDE_TEXT);
  layout.top = std::max(0, (rows - layout.height) / 2);
  layout.left = std::max(0, (columns - layout.width) / 2);
  return layout;
}

// Writes text at a box row and column, cut at the box's inner edge.
void Put(const Layout& layout, int row, int column, std::wstring_view text) {
  const int room = layout.width - 1 - column;
  if (room <= 0 || row >= layout.height) return;
  mvaddnwstr(layout.top + row, layout.left + column, text.data(),
             std::min(room, static_cast<int>(text.size())));
}

void DrawFrame(const Layout& layout) {
  const int top = layout.top, left = layout.left, bottom = top + layout.height - 1,
            right = left + layout.width - 1;
  mvhline(top, left + 1, ACS_HLINE, layout.width - 2);
  mvhline(bottom, left + 1, ACS_HLINE, layout.width - 2);
  mvvline(top + 1, left, ACS_VLINE, layout.height - 2);
  mvvline(top + 1, right, ACS_VLINE, layout.height - 2);
  mvaddch(top, left, ACS_ULCORNER);
  mvaddch(top, right, ACS_URCORNER);
  mvaddch(bottom, left, ACS_LLCORNER);
  mvaddch(bottom, right, ACS_LRCORNER);
  if (layout.height > 3) {
    mvhline(top + 2, left + 1, ACS_HLINE, layout.width - 2);
    mvaddch(top + 2, left, ACS_LTEE);
    mvaddch(top + 2, right, ACS_RTEE);
  }
}

void DrawTitle(const Layout& layout, const std::wstring& title) {
  const attr_t bar = has_colors() ? COLOR_PAIR(TITLE_COLOURS) | A_BOLD : A_REVERSE;
  attron(bar);
  mvhline(layout.top + 1, layout.left + 1, ' ', layout.width - 2);
  Put(layout, 1, 2, title);
  attroff(bar);
}

void DrawStopIcon(const Layout& layout) {
  const attr_t sign = (has_colors() ? COLOR_PAIR(STOP_COLOURS) : A_REVERSE) | A_BOLD;
  attron(sign);
  for (int row = 0; row < STOP_ROWS && row < layout.text_rows; ++row) {
    Put(layout, 4 + row, 3, STOP_ICON[row]);
  }
  attroff(sign);
}

// "[ Yes ]" for the focused button, "< No >" for the others, the mnemonic underlined.
void DrawButtons(const Layout& layout, const BoxFocus& focus) {
  const int label_width = static_cast<int>(ButtonLabelWidth(focus));
  const int row = layout.height - 2;
  int column = std::max(1, (layout.width - ButtonRowWidth(focus)) / 2);
  for (size_t i = 0; i < focus.Buttons().size(); ++i) {
    const BoxButton& button = focus.Buttons()[i];
    const bool focused = i == focus.Focused();
    const std::wstring label = WideFromUtf8(button.label);
    const int pad = label_width - static_cast<int>(label.size());
    std::wstring cell = focused ? L"[ " : L"< ";
    cell += std::wstring(pad / 2, L' ') + label + std::wstring(pad - pad / 2, L' ');
    cell += focused ? L" ]" : L" >";
    if (focused) attron(A_REVERSE | A_BOLD);
    Put(layout, row, column, cell);
    if (button.mnemonic != 0) {
      attron(A_UNDERLINE);
      Put(layout, row, column + 2 + pad / 2, label.substr(0, 1));
      attroff(A_UNDERLINE);
    }
    attroff(A_REVERSE | A_BOLD);
    column += static_cast<int>(cell.size()) + BUTTON_GAP;
  }
}

}  // namespace

void DrawBox(const BoxPicture& picture, const BoxFocus& focus) {
  int rows = 0, columns = 0;
  getmaxyx(stdscr, rows, columns);
  const Layout layout = Arrange(picture, focus, rows, columns);
  erase();
  if (layout.width >= 3 && layout.height >= 3) {
    DrawFrame(layout);
    DrawTitle(layout, picture.title);
    const bool stop = ShowsStopIcon(picture.style);
    if (stop) DrawStopIcon(layout);
    const int text_column = 3 + (stop ? STOP_COLUMNS : 0);
    for (int i = 0; i < layout.text_rows && i < static_cast<int>(layout.lines.size()); ++i) {
      Put(layout, 4 + i, text_column, layout.lines[i]);
    }
    DrawButtons(layout, focus);
  }
  refresh();
}
