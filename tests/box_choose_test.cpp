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
  // The list is held by reference and must outlive the box. A FakeScreen gives its window and
  // terminal boxes the same list, so the order of its entries is the order in which the ways were
  // tried.
  FixedBox(std::string name, int16_t result, std::vector<std::string>& asked)
      : name_(std::move(name)), result_(result), asked_(asked) {}
  int16_t Show(const BoxRequest&) override {
    asked_.push_back(name_);
    return result_;
  }
  // A reason exists only for the result that means not shown: the window box then gives "window
  // gone", which the fallback test looks for in the told line.
  std::string WhyNotShown() const override {
    return result_ == BOX_NOT_SHOWN ? name_ + " gone" : "";
  }

 private:
  std::string name_;
  int16_t result_;
  std::vector<std::string>& asked_;
};

// Tests fill this by position: display, terminal, window result, terminal result. {true, true,
// BOX_NOT_SHOWN, IDCANCEL} is thus a screen with both ways present, whose window fails and whose
// terminal answers Cancel. Reordering the fields would silently change those tests.
struct FakeScreen {
  bool display = false;
  bool terminal = false;
  int16_t window_result = IDYES;
  int16_t terminal_result = IDNO;
  int display_probes = 0;
  std::vector<std::string> asked{};
  std::vector<std::string> told{};

  // The lambdas capture this, and the boxes they make refer to asked, so the screen must stay
  // alive and unmoved for as long as the chosen boxes are shown.
  ScreenWays Ways() {
    return {[this] {
              ++display_probes;
              return display;
            },
            [this] { return terminal; },
            [this] { return std::make_unique<FixedBox>("window", window_result, asked); },
            [this] { return std::make_unique<FixedBox>("terminal", terminal_result, asked); },
            [this](std::string_view line) { told.emplace_back(line); }};
  }
};

// An unset ui is nullopt, which is distinct from one set to an empty string; CASES has both, and
// each leads to an automatic choice.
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
    {"window", false, false, false, {}, "give the answers with --answers"},
    // The answers were given: the way named on screen is what stops them.
    {"window", true, false, false, {}, "--ui=window shows windows whatever the answers"},
    {"terminal", true, false, false, {}, "--ui=terminal shows the terminal whatever the answers"},
    {"terminal", true, true, true, {TERMINAL}, ""},
    {"terminal", false, false, true, {}, "/dev/tty cannot be opened"},
    {"script", true, false, false, {SCRIPT}, ""},
    {"script", false, true, true, {}, "need the answer of each box"},
};

TEST(ChooseBoxes, SettingAndScreenGiveChainOrRefusal) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.ui.value_or("(unset)") + (c.scripted ? " scripted" : "") +
                 (c.terminal ? " tty" : "") + (c.display ? " display" : ""));
    // The order here is display then terminal, the reverse of the members in Case.
    FakeScreen screen{c.display, c.terminal};
    const std::optional<UiSetting> setting = ParseUiSetting(c.ui);
    ASSERT_TRUE(setting.has_value());
    // Declared before the boxes that refer to it, so it is destroyed after them.
    std::vector<std::string> script_asked;
    std::unique_ptr<BoxPresenter> scripted;
    if (c.scripted) scripted = std::make_unique<FixedBox>("script", IDOK, script_asked);

    const ChosenBoxes chosen =
        ChooseBoxes(*setting, std::move(scripted), screen.Ways());

    // An empty refusal marks a row whose start goes ahead; find would match an empty string
    // anywhere, so such rows need the exact comparison.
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
  ChooseBoxes(UiSetting::automatic, nullptr, screen.Ways());
  EXPECT_EQ(screen.display_probes, 0);
}

TEST(ChooseBoxes, WindowThatCannotShowFallsBackToTerminal) {
  FakeScreen screen{true, true, BOX_NOT_SHOWN, IDCANCEL};
  const ChosenBoxes chosen = ChooseBoxes(UiSetting::window, nullptr, screen.Ways());
  const BoxRequest box{0, "Restart?", "Caption", MB_YESNOCANCEL};
  // The second Show proves that a failed window is tried again for each box: two calls leave four
  // entries in asked, while the fallback is told only once.
  EXPECT_EQ(chosen.boxes->Show(box), IDCANCEL);
  EXPECT_EQ(chosen.boxes->Show(box), IDCANCEL);
  EXPECT_EQ(screen.asked, (std::vector<std::string>{"window", "terminal", "window", "terminal"}));
  // Said once, with the window's reason.
  ASSERT_EQ(screen.told.size(), 1u);
  EXPECT_NE(screen.told[0].find("(window gone): it is shown in the terminal"), std::string::npos)
      << screen.told[0];
}

TEST(ChooseBoxes, WindowThatShowsIsAnswerEnough) {
  FakeScreen screen{true, true, IDNO, IDCANCEL};
  const ChosenBoxes chosen = ChooseBoxes(UiSetting::automatic, nullptr, screen.Ways());
  EXPECT_EQ(chosen.boxes->Show({0, "Restart?", nullptr, MB_YESNOCANCEL}), IDNO);
  // The terminal's result is set to Cancel, so a wrong fall through would show both in the answer
  // and as a second entry here.
  EXPECT_EQ(screen.asked, std::vector<std::string>{"window"});
}

// The start made sure a way could show a box: none can now, so the user has gone.
TEST(ChooseBoxes, ABoxNoWayCanShowIsLeft) {
  FakeScreen screen{true, true, BOX_NOT_SHOWN, BOX_NOT_SHOWN};
  const ChosenBoxes chosen = ChooseBoxes(UiSetting::automatic, nullptr, screen.Ways());
  EXPECT_EQ(chosen.boxes->Show({0, "Restart?", nullptr, MB_YESNOCANCEL}), IDCANCEL);
  EXPECT_EQ(chosen.boxes->Show({0, "Done.", nullptr, MB_OK}), IDOK);
  EXPECT_TRUE(screen.told.empty()) << "no way showed it: nothing fell back";
}

}  // namespace
