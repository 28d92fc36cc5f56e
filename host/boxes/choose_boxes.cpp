#include "host/boxes/choose_boxes.h"

#include <algorithm>

#include "host/ascii_case.h"
#include "host/boxes/fallback_boxes.h"

namespace {

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), AsciiLower);
  return text;
}

std::vector<BoxWay> WaysFor(UiSetting setting, bool scripted) {
  switch (setting) {
    case UiSetting::automatic:
      if (scripted) return {BoxWay::script};
      return {BoxWay::window, BoxWay::terminal};
    case UiSetting::window:
      return {BoxWay::window, BoxWay::terminal};
    case UiSetting::terminal:
      return {BoxWay::terminal};
    case UiSetting::script:
      return {BoxWay::script};
  }
  return {};
}

// Why none of the screen ways can show a box now; empty when one can. The terminal is asked
// first: asking for the display loads the toolkit.
std::string ScreenRefusal(const std::vector<BoxWay>& ways, const ScreenWays& screen) {
  const bool window = std::find(ways.begin(), ways.end(), BoxWay::window) != ways.end();
  if (screen.terminal_opens()) return {};
  if (window && screen.display_opens()) return {};
  return window ? "no message box can be shown: no X display can be opened, and /dev/tty "
                  "cannot be opened or TERM names no usable terminal"
                : "no message box can be shown: /dev/tty cannot be opened or TERM names no "
                  "usable terminal";
}

std::string UnknownSetting(const std::string& value, const TextQuoter& quoted) {
  return std::string(UI_SETTING) + ": " + quoted(value) +
         " names no way of showing boxes: give auto, window, terminal or script";
}

}  // namespace

std::optional<UiSetting> ParseUiSetting(const std::optional<std::string>& value) {
  const std::string word = Lowered(value.value_or(""));
  if (word.empty() || word == "auto") return UiSetting::automatic;
  if (word == "window") return UiSetting::window;
  if (word == "terminal") return UiSetting::terminal;
  if (word == "script") return UiSetting::script;
  return std::nullopt;
}

ChosenBoxes ChooseBoxes(const BoxEnvironment& environment, std::unique_ptr<BoxPresenter> scripted,
                        const ScreenWays& screen, const TextQuoter& quoted) {
  const std::optional<std::string> value = environment(UI_SETTING);
  const std::optional<UiSetting> setting = ParseUiSetting(value);
  if (!setting) return {nullptr, {}, UnknownSetting(*value, quoted)};
  ChosenBoxes chosen;
  chosen.ways = WaysFor(*setting, scripted != nullptr);
  if (chosen.ways.front() == BoxWay::script) {
    if (!scripted) {
      return {nullptr, chosen.ways,
              std::string(UI_SETTING) + "=script needs TOLVERIN_ANSWERS, the answer of each box"};
    }
    chosen.boxes = std::move(scripted);
    return chosen;
  }
  chosen.refusal = ScreenRefusal(chosen.ways, screen);
  if (!chosen.refusal.empty()) return chosen;
  std::vector<std::unique_ptr<BoxPresenter>> presenters;
  for (BoxWay way : chosen.ways) {
    presenters.push_back(way == BoxWay::window ? screen.make_window() : screen.make_terminal());
  }
  chosen.boxes = std::make_unique<FallbackBoxes>(std::move(presenters));
  return chosen;
}

ScreenWays RealScreenWays(BoxTextDecoder to_utf8, OwnerWindow owner_window, int leave_fd) {
  return {WindowDisplayOpens, TerminalOpens,
          [=] { return std::make_unique<WindowBox>(to_utf8, owner_window, leave_fd); },
          [=] { return std::make_unique<TerminalBox>(to_utf8, leave_fd); }};
}
