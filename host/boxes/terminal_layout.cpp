#include "host/boxes/terminal_layout.h"

#include <ncurses.h>

#include <algorithm>

namespace {

constexpr int WIDEST_TEXT = 60;
constexpr int NARROWEST_INSIDE = 20;

// A stop sign: a white cross on red.
constexpr const wchar_t* STOP_ICON[] = {L" \\ / ", L"  X  ", L" / \\ "};
constexpr int STOP_ROWS = 3;
constexpr int STOP_COLUMNS = 7;  // the sign and the gap after it

// One way of drawing a box, from the roomiest to the tightest.
struct Density {
  int margin;       // blank columns inside each border
  bool gaps;        // a blank row above the text and one below it
  bool rule;        // a rule under the title bar
  bool stop_icon;   // the stop sign, where the style has one
  bool padded;      // buttons as wide as the widest
  int bracket_gap;  // blanks between bracket and label
  int button_gap;   // blank columns between buttons
};

constexpr Density DENSITIES[] = {
    {2, true, true, true, true, 1, 2},
    {1, true, true, true, false, 1, 1},
    {1, false, true, false, false, 0, 1},
    {0, false, false, false, false, 0, 1},
};

int LabelWidth(const BoxButton& button) {
  return static_cast<int>(WideFromUtf8(button.label).size());
}

int WidestLabel(std::span<const BoxButton> buttons) {
  int widest = 0;
  for (const BoxButton& button : buttons) widest = std::max(widest, LabelWidth(button));
  return widest;
}

int CellWidth(const Density& density, std::span<const BoxButton> buttons, size_t index) {
  const int label = density.padded ? WidestLabel(buttons) : LabelWidth(buttons[index]);
  return label + 2 + 2 * density.bracket_gap;
}

// The buttons in rows no wider than room, left to right; each row's cells and its width.
struct ButtonRow {
  size_t first, count;
  int width;
};

std::vector<ButtonRow> PackButtons(const Density& density, std::span<const BoxButton> buttons,
                                   int room) {
  std::vector<ButtonRow> rows;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const int cell = CellWidth(density, buttons, i);
    if (!rows.empty() && rows.back().width + density.button_gap + cell <= room) {
      rows.back().width += density.button_gap + cell;
      ++rows.back().count;
    } else {
      rows.push_back({i, 1, cell});
    }
  }
  return rows;
}

BoxLayout Arrange(const Density& density, const BoxPicture& picture,
                  std::span<const BoxButton> buttons, int rows, int columns) {
  BoxLayout layout{};
  layout.margin = density.margin;
  layout.rule = density.rule;
  layout.padded = density.padded;
  layout.bracket_gap = density.bracket_gap;
  layout.stop_icon = density.stop_icon && ShowsStopIcon(picture.style);
  const int frame = 2 + 2 * density.margin;  // the borders and the margins inside them
  const int room = std::max(1, columns - frame);
  const int icon = layout.stop_icon ? STOP_COLUMNS : 0;
  const int wrap = std::max(1, std::min(WIDEST_TEXT, room - icon));
  layout.text_lines = WrapText(picture.text, static_cast<size_t>(wrap));
  int text_width = 0;
  for (const std::wstring& line : layout.text_lines) {
    text_width = std::max(text_width, static_cast<int>(line.size()));
  }
  const std::vector<ButtonRow> button_rows = PackButtons(density, buttons, room);
  int buttons_width = 0;
  for (const ButtonRow& row : button_rows) buttons_width = std::max(buttons_width, row.width);
  // The title widens the box only as far as the screen allows; it is cut beyond.
  const int inside =
      std::max({text_width + icon, buttons_width,
                std::min(static_cast<int>(picture.title.size()) + 2, room),
                std::min(NARROWEST_INSIDE, room)});
  layout.width = std::min(columns, inside + frame);
  // Rows: the top border, the title bar, its rule, a gap, the text, a gap, the buttons, the
  // bottom border.
  const int gaps = density.gaps ? 1 : 0;
  layout.text_row = 2 + (density.rule ? 1 : 0) + gaps;
  const int body = std::max(static_cast<int>(layout.text_lines.size()), layout.stop_icon ? STOP_ROWS : 0);
  const int below_text = gaps + static_cast<int>(button_rows.size()) + 1;
  const int wanted = layout.text_row + body + below_text;
  layout.height = std::min(rows, wanted);
  layout.body_rows = std::max(0, layout.height - layout.text_row - below_text);
  layout.text_rows = std::min(static_cast<int>(layout.text_lines.size()), layout.body_rows);
  layout.fits = wanted <= rows && inside + frame <= columns &&
                layout.text_rows == static_cast<int>(layout.text_lines.size());
  layout.top = std::max(0, (rows - layout.height) / 2);
  layout.left = std::max(0, (columns - layout.width) / 2);
  // The buttons from the bottom border up, each row centred.
  int row = std::max(1, layout.height - 1 - static_cast<int>(button_rows.size()));
  for (const ButtonRow& packed : button_rows) {
    int column = std::max(1, (layout.width - packed.width) / 2);
    for (size_t i = packed.first; i < packed.first + packed.count; ++i) {
      layout.button_places.push_back({row, column});
      column += CellWidth(density, buttons, i) + density.button_gap;
    }
    ++row;
  }
  return layout;
}

// Writes text at a box row and column, cut at the box's inner edge.
void Put(const BoxLayout& layout, int row, int column, std::wstring_view text) {
  const int room = layout.width - 1 - column;
  if (room <= 0 || row >= layout.height) return;
  mvaddnwstr(layout.top + row, layout.left + column, text.data(),
             std::min(room, static_cast<int>(text.size())));
}

void DrawFrame(const BoxLayout& layout) {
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
  if (layout.rule && layout.height > 3) {
    mvhline(top + 2, left + 1, ACS_HLINE, layout.width - 2);
    mvaddch(top + 2, left, ACS_LTEE);
    mvaddch(top + 2, right, ACS_RTEE);
  }
}

void DrawTitle(const BoxLayout& layout, const std::wstring& title) {
  const attr_t bar = has_colors() ? COLOR_PAIR(TITLE_COLOURS) | A_BOLD : A_REVERSE;
  attron(bar);
  mvhline(layout.top + 1, layout.left + 1, ' ', layout.width - 2);
  Put(layout, 1, 1 + std::min(layout.margin, 1), title);
  attroff(bar);
}

void DrawStopIcon(const BoxLayout& layout) {
  const attr_t sign = (has_colors() ? COLOR_PAIR(STOP_COLOURS) : A_REVERSE) | A_BOLD;
  attron(sign);
  for (int row = 0; row < STOP_ROWS && row < layout.body_rows; ++row) {
    Put(layout, layout.text_row + row, 1 + layout.margin, STOP_ICON[row]);
  }
  attroff(sign);
}

// Each button in its cell, the focused one marked and the mnemonic underlined.
void DrawButtons(const BoxLayout& layout, const BoxFocus& focus) {
  const std::span<const BoxButton> buttons = focus.Buttons();
  for (size_t i = 0; i < buttons.size() && i < layout.button_places.size(); ++i) {
    const bool focused = i == focus.Focused();
    const std::wstring cell = ButtonCell(layout, buttons, i, focused);
    const ButtonPlace place = layout.button_places[i];
    if (focused) attron(A_REVERSE | A_BOLD);
    Put(layout, place.row, place.column, cell);
    if (buttons[i].mnemonic != 0) {
      const size_t first = cell.find_first_not_of(L"[< ");
      attron(A_UNDERLINE);
      Put(layout, place.row, place.column + static_cast<int>(first), cell.substr(first, 1));
      attroff(A_UNDERLINE);
    }
    attroff(A_REVERSE | A_BOLD);
  }
}

// The context on the screen's last row, when the box has left that row free.
void DrawContext(const BoxLayout& layout, const std::wstring& context, int rows, int columns) {
  if (context.empty() || layout.top + layout.height >= rows) return;
  std::wstring shown = context.substr(0, static_cast<size_t>(columns));
  // A control character in a path would move the cursor.
  for (wchar_t& c : shown) {
    if (c < L' ' || c == 0x7F) c = L'?';
  }
  attron(A_DIM);
  mvaddnwstr(rows - 1, 0, shown.data(), static_cast<int>(shown.size()));
  attroff(A_DIM);
}

}  // namespace

BoxLayout ArrangeBox(const BoxPicture& picture, std::span<const BoxButton> buttons, int rows,
                     int columns) {
  BoxLayout layout{};
  for (const Density& density : DENSITIES) {
    layout = Arrange(density, picture, buttons, rows, columns);
    if (layout.fits) break;
  }
  return layout;
}

std::wstring ButtonCell(const BoxLayout& layout, std::span<const BoxButton> buttons, size_t index,
                        bool focused) {
  const std::wstring label = WideFromUtf8(buttons[index].label);
  const int pad = layout.padded ? WidestLabel(buttons) - static_cast<int>(label.size()) : 0;
  const std::wstring gap(static_cast<size_t>(layout.bracket_gap), L' ');
  return std::wstring(focused ? L"[" : L"<") + gap + std::wstring(pad / 2, L' ') + label +
         std::wstring(pad - pad / 2, L' ') + gap + (focused ? L"]" : L">");
}

void DrawBox(const BoxPicture& picture, const BoxFocus& focus) {
  int rows = 0, columns = 0;
  getmaxyx(stdscr, rows, columns);
  const BoxLayout layout = ArrangeBox(picture, focus.Buttons(), rows, columns);
  erase();
  if (layout.width >= 3 && layout.height >= 3) {
    DrawFrame(layout);
    DrawTitle(layout, picture.title);
    if (layout.stop_icon) DrawStopIcon(layout);
    const int text_column = 1 + layout.margin + (layout.stop_icon ? STOP_COLUMNS : 0);
    for (int i = 0; i < layout.text_rows; ++i) {
      Put(layout, layout.text_row + i, text_column, layout.text_lines[i]);
    }
    DrawButtons(layout, focus);
    DrawContext(layout, picture.context, rows, columns);
  }
  refresh();
}
