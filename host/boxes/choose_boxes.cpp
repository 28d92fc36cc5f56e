/*
 * Turns the UI setting and the presence of scripted answers into an ordered list of ways, then
 * into one presenter or a one-line refusal. ChooseBoxes drives it: a script is handed back as it
 * came, while ways on screen are first probed and then built and wrapped in a FallbackBoxes, which
 * does the falling back box by box. The probes and factories come in through ScreenWays, so the
 * choice itself touches neither display nor terminal.
 */
#include "host/boxes/choose_boxes.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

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
  // Reached only by a value outside the enumeration. ChooseBoxes takes front() of the result, so a
  // new setting needs at least one way here.
  return {};
}

// A variable as the user set it: TERM="dumb", or that it is not set.
std::string Found(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::string(name) + " not set";
  std::string quoted = std::string(name) + "=\"";
  for (const char c : std::string_view(value)) {
    // Quotes, backslashes, control characters and bytes beyond ASCII become '?', which keeps the
    // refusal on one line.
    quoted += c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? c : '?';
  }
  return quoted + "\"";
}

// Why none of the screen ways can show a box now; empty when one can. The terminal is asked
// first: asking for the display loads the toolkit. Answers given beside a way on screen are
// not what is missing.
std::string ScreenRefusal(UiSetting setting, bool scripted, const std::vector<BoxWay>& ways,
                          const ScreenWays& screen) {
  const bool window = std::find(ways.begin(), ways.end(), BoxWay::window) != ways.end();
  // A usable terminal is enough even under --ui=window, since each screen chain ends in the
  // terminal.
  if (screen.terminal_opens()) return {};
  if (window && screen.display_opens()) return {};
  const std::string terminal = "/dev/tty cannot be opened or " + Found("TERM") +
                               " names no usable terminal";
  const std::string found =
      "no message box can be shown: " +
      (window ? "no X display can be opened (" + Found("DISPLAY") + "), and " + terminal
              : terminal);
  if (scripted) {
    // Under auto, answers select the script, so only window or terminal can get here with answers
    // given.
    const bool windows = setting == UiSetting::window;
    return found + ": --ui=" + (windows ? "window shows windows" : "terminal shows the terminal") +
           " whatever the answers; leave --ui (TOLVERIN_UI) out, or give --ui=script, for the "
           "answers to be used";
  }
  return found +
         ": give the answers with --answers (TOLVERIN_ANSWERS), or run where a box can be shown "
         "and choose it with --ui";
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

ChosenBoxes ChooseBoxes(UiSetting setting, std::unique_ptr<BoxPresenter> scripted,
                        const ScreenWays& screen) {
  ChosenBoxes chosen;
  chosen.ways = WaysFor(setting, scripted != nullptr);
  if (chosen.ways.front() == BoxWay::script) {
    if (!scripted) return {nullptr, chosen.ways, "boxes by script need the answer of each box"};
    chosen.boxes = std::move(scripted);
    return chosen;
  }
  chosen.refusal = ScreenRefusal(setting, scripted != nullptr, chosen.ways, screen);
  if (!chosen.refusal.empty()) return chosen;
  std::vector<std::unique_ptr<BoxPresenter>> presenters;
  for (BoxWay way : chosen.ways) {
    // The script was dealt with above, so a way that is not the window is the terminal.
    presenters.push_back(way == BoxWay::window ? screen.make_window() : screen.make_terminal());
  }
  FallbackNotice notice;
  if (screen.tell) {
    // Copies tell, because the notice is kept by the presenter and may be called after screen is
    // gone.
    notice = [tell = screen.tell](std::string_view why) {
      tell("a box cannot be shown as a window (" + std::string(why) +
           "): it is shown in the terminal");
    };
  }
  chosen.boxes = std::make_unique<FallbackBoxes>(std::move(presenters), std::move(notice));
  return chosen;
}

ScreenWays RealScreenWays(BoxTextDecoder to_utf8, OwnerWindow owner_window, int leave_fd,
                          std::function<void(std::string_view line)> tell, BoxContext context) {
  // The order must follow ScreenWays' fields: the two probes have the same type, so swapping them
  // would still compile.
  return {WindowDisplayOpens, TerminalOpens,
          [=] { return std::make_unique<WindowBox>(to_utf8, owner_window, leave_fd, context); },
          [=] { return std::make_unique<TerminalBox>(to_utf8, leave_fd, context); },
          std::move(tell)};
}
