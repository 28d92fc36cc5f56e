// Which way the boxes are shown: the UI setting (auto, window, terminal or script) and whether
// the boxes have scripted answers decide it, or refuse the start.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/boxes/box.h"
#include "host/boxes/terminal_box.h"
#include "host/boxes/window_loader.h"

enum class UiSetting { automatic, window, terminal, script };
enum class BoxWay { script, window, terminal };

// The setting's word, in any case, empty or unset meaning auto; nothing when it names no way.
std::optional<UiSetting> ParseUiSetting(const std::optional<std::string>& value);

// The ways on screen, and whether each can show a box now.
struct ScreenWays {
  std::function<bool()> display_opens;
  std::function<bool()> terminal_opens;
  std::function<std::unique_ptr<BoxPresenter>()> make_window;
  std::function<std::unique_ptr<BoxPresenter>()> make_terminal;
  // Told in one line, once a run, when a box meant for a window is shown in the terminal.
  std::function<void(std::string_view line)> tell;
};

// The window on the X display and the terminal on /dev/tty. Text and captions are turned into
// UTF-8 by to_utf8; an owner handle is an X window id through owner_window; a box is left once
// leave_fd is readable (-1 for never); tell hears of a window's fallback to the terminal; context
// is shown below each box: on the terminal's last row, in a window's bottom row.
ScreenWays RealScreenWays(BoxTextDecoder to_utf8, OwnerWindow owner_window, int leave_fd,
                          std::function<void(std::string_view line)> tell,
                          BoxContext context = {});

struct ChosenBoxes {
  std::unique_ptr<BoxPresenter> boxes;  // null when the start is refused
  std::vector<BoxWay> ways;             // the ways each box tries, first first
  std::string refusal;                  // why the start is refused: one line, empty otherwise
};

// Under auto: the script when scripted answers are given, else a window falling back to the
// terminal. A way named outright falls back the same; a script has nothing to fall back to. The
// start is refused when a script is asked for without answers, or no way of the chain can show a
// box now.
ChosenBoxes ChooseBoxes(UiSetting setting, std::unique_ptr<BoxPresenter> scripted,
                        const ScreenWays& screen);
