// Which way boxes are shown for each TOLVERIN_UI and what the screen offers, and how the
// chosen chain falls back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/boxes/choose_boxes.h"
#include "host/win16.h"

namespace {

// A way that answers with a fixed result and notes that it was asked.
class FixedBox : public BoxPresenter {
 public:
  FixedBox(std::string name, int16_t result, std::vector<std::string>& asked)
      : name_(std::move(name)), result_(result), asked_(asked) {}
  int16_t Show(const BoxRequest&) override {
    asked_.push_back(name_);
    return result_;
  }

 private:
  std::string name_;
  int16_t result_;
  std::vector<std::string>& asked_;
};

struct FakeScreen {
  bool display = false;
  bool terminal = false;
  int16_t window_result = IDYES;
  int16_t terminal_result = IDNO;
  int display_probes = 0;
  std::vector<std::string> asked{};

  ScreenWays Ways() {
    return {[this] {
              ++display_probes;
              return display;
            },
            [this] { return terminal; },
            [this] { return std::make_unique<FixedBox>("window", window_result, asked); },
            [this] { return std::make_unique<FixedBox>("terminal", terminal_result, asked); }};
  }
};

BoxEnvironment Environment(std::map<std::string, std::string> variables) {
  return [variables](const char* name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

// Marks the text out and shows a newline as \n, as a complaint's quoting keeps to one line.
std::string Quoted(std::string_view text) {
  std::string quoted = "<";
  for (char c : text) quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
  return quoted + ">";
}

struct Case {
  std::optional<std::string> ui;
  bool scripted, terminal, display;
  std::vector<BoxWay> ways;  // the chain, when the start goes ahead
  std::string refusal;       // a part of the refusal, when it does not
};

constexpr auto SCRIPT = BoxWay::script, WINDOW = BoxWay::window, TERMINAL = BoxWay::terminal;

const Case CASES[] = {
    {std::nullopt, true, true, true, {SCRIPT}, ""},
    {"auto", false, true, false, {WINDOW, TERMINAL}, ""},
    {std::nullopt, false, false, true, {WINDOW, TERMINAL}, ""},
    {"", false, true, true, {WINDOW, TERMINAL}, ""},
    {std::nullopt, false, false, false, {}, "no X display can be opened"},
    {"window", true, true, true, {WINDOW, TERMINAL}, ""},
    {"Window", false, false, true, {WINDOW, TERMINAL}, ""},
    {"window", false, false, false, {}, "no X display can be opened"},
    {"terminal", true, true, true, {TERMINAL}, ""},
    {"terminal", false, false, true, {}, "/dev/tty cannot be opened"},
    {"script", true, false, false, {SCRIPT}, ""},
    {"script", false, true, true, {}, "TOLVERIN_UI=script needs TOLVERIN_ANSWERS"},
    {"gui", true, true, true, {}, "TOLVERIN_UI: <gui> names no way"},
    {"auto\nx", true, true, true, {}, "TOLVERIN_UI: <auto\\nx> names no way"},
};

TEST(ChooseBoxes, SettingAndScreenGiveChainOrRefusal) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.ui.value_or("(unset)") + (c.scripted ? " scripted" : "") +
                 (c.terminal ? " tty" : "") + (c.display ? " display" : ""));
    FakeScreen screen{c.display, c.terminal};
    std::map<std::string, std::string> variables;
    if (c.ui) variables[UI_SETTING] = *c.ui;
    std::vector<std::string> script_asked;
    std::unique_ptr<BoxPresenter> scripted;
    if (c.scripted) scripted = std::make_unique<FixedBox>("script", IDOK, script_asked);

    const ChosenBoxes chosen =
        ChooseBoxes(Environment(variables), std::move(scripted), screen.Ways(), Quoted);

    if (c.refusal.empty()) {
      EXPECT_EQ(chosen.refusal, "");
      ASSERT_NE(chosen.boxes, nullptr);
      EXPECT_EQ(chosen.ways, c.ways);
    } else {
      EXPECT_EQ(chosen.boxes, nullptr);
      EXPECT_NE(chosen.refusal.find(c.refusal), std::string::npos) << chosen.refusal;
      EXPECT_EQ(chosen.refusal.find('\n'), std::string::npos);
    }
  }
}

// Asking for the display loads the toolkit; a terminal that opens makes it needless at start.
TEST(ChooseBoxes, DisplayIsNotProbedWhenTheTerminalOpens) {
  FakeScreen screen{true, true};
  ChooseBoxes(Environment({}), nullptr, screen.Ways(), Quoted);
  EXPECT_EQ(screen.display_probes, 0);
}

TEST(ChooseBoxes, WindowThatCannotShowFallsBackToTerminal) {
  FakeScreen screen{true, true, BOX_NOT_SHOWN, IDCANCEL};
  const ChosenBoxes chosen =
      ChooseBoxes(Environment({{UI_SETTING, "window"}}), nullptr, screen.Ways(), Quoted);
  const BoxRequest box{0, "Restart?", "Caption", MB_YESNOCANCEL};
  EXPECT_EQ(chosen.boxes->Show(box), IDCANCEL);
  EXPECT_EQ(chosen.boxes->Show(box), IDCANCEL);
  EXPECT_EQ(screen.asked, (std::vector<std::string>{"window", "terminal", "window", "terminal"}));
}

TEST(ChooseBoxes, WindowThatShowsIsAnswerEnough) {
  FakeScreen screen{true, true, IDNO, IDCANCEL};
  const ChosenBoxes chosen = ChooseBoxes(Environment({}), nullptr, screen.Ways(), Quoted);
  EXPECT_EQ(chosen.boxes->Show({0, "Restart?", nullptr, MB_YESNOCANCEL}), IDNO);
  EXPECT_EQ(screen.asked, std::vector<std::string>{"window"});
}

// The start made sure a way could show a box: none can now, so the user has gone.
TEST(ChooseBoxes, ABoxNoWayCanShowIsLeft) {
  FakeScreen screen{true, true, BOX_NOT_SHOWN, BOX_NOT_SHOWN};
  const ChosenBoxes chosen = ChooseBoxes(Environment({}), nullptr, screen.Ways(), Quoted);
  EXPECT_EQ(chosen.boxes->Show({0, "Restart?", nullptr, MB_YESNOCANCEL}), IDCANCEL);
  EXPECT_EQ(chosen.boxes->Show({0, "Done.", nullptr, MB_OK}), IDOK);
}

}  // namespace
