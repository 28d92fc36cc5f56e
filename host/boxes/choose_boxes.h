// Which way the boxes are shown: TOLVERIN_UI (auto, window, terminal or script) and whether the
// boxes have scripted answers decide it, or refuse the start.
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

constexpr const char* UI_SETTING = "TOLVERIN_UI";

enum class UiSetting { automatic, window, terminal, script };
enum class BoxWay { script, window, terminal };

// The setting, in any case, empty or unset meaning auto; nothing when it names no way.
std::optional<UiSetting> ParseUiSetting(const std::optional<std::string>& value);

// The ways on screen, and whether each can show a box now.
struct ScreenWays {
  std::function<bool()> display_opens;
  std::function<bool()> terminal_opens;
  std::function<std::unique_ptr<BoxPresenter>()> make_window;
  std::function<std::unique_ptr<BoxPresenter>()> make_terminal;
};

// The window on the X display and the terminal on /dev/tty. Text and captions are turned into
// UTF-8 by to_utf8; an owner handle is an X window id through owner_window; a box is left once
// leave_fd is readable (-1 for never).
ScreenWays RealScreenWays(BoxTextDecoder to_utf8, OwnerWindow owner_window, int leave_fd);

struct ChosenBoxes {
  std::unique_ptr<BoxPresenter> boxes;  // null when the start is refused
  std::vector<BoxWay> ways;             // the ways each box tries, first first
  std::string refusal;                  // why the start is refused: one line, empty otherwise
};

// Text as a complaint quotes it, quotes included.
using TextQuoter = std::function<std::string(std::string_view text)>;

// A variable's value, or nothing when it is not set.
using BoxEnvironment = std::function<std::optional<std::string>(const char* name)>;

// Under auto: the script when scripted answers are given (TOLVERIN_ANSWERS is set), else a
// window falling back to the terminal. A way named outright falls back the same; a script has
// nothing to fall back to. The start is refused when the setting is unknown, a script is asked
// for without answers, or no way of the chain can show a box now; an unknown setting is named
// in the refusal as quoted gives it.
ChosenBoxes ChooseBoxes(const BoxEnvironment& environment, std::unique_ptr<BoxPresenter> scripted,
                        const ScreenWays& screen, const TextQuoter& quoted);
