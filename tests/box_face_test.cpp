// What a box shows and how its keys press its buttons, alike in the terminal and the window.
#include "host/boxes/box_face.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/win16.h"

namespace {

constexpr uint16_t MB_OKCANCEL = 0x0001;
constexpr uint16_t MB_YESNO = 0x0004;
constexpr uint16_t ERROR_REPORT = MB_ICONHAND | MB_SYSTEMMODAL;

// Keys: '>' next, '<' previous, '!' press, '~' escape; any other character is typed.
std::optional<int16_t> Type(uint16_t style, const std::string& keys) {
  // Each key string starts on a fresh focus, so no case depends on the one before it.
  BoxFocus focus(style);
  for (const char key : keys) {
    std::optional<int16_t> result;
    switch (key) {
      case '>':
        result = focus.Press(BoxKey::next);
        break;
      case '<':
        result = focus.Press(BoxKey::previous);
        break;
      case '!':
        result = focus.Press(BoxKey::press);
        break;
      case '~':
        result = focus.Press(BoxKey::escape);
        break;
      default:
        result = focus.Letter(key);
    }
    // The first key that gives a result ends the box, and later keys are not read; nullopt at the
    // end means the box would still be open.
    if (result) return result;
  }
  return std::nullopt;
}

struct KeyCase {
  uint16_t style;
  std::string keys;
  std::optional<int16_t> result;
};

// The rows with '>' and '<' fix the starting button and the wrap: ">>>!" goes Yes, No, Cancel and
// back to Yes, while "<!" steps from Yes straight to Cancel. "cxo" gives nothing, so Cancel has no
// letter of its own. "~>!" shows that an escape without effect leaves the focus on Yes, from where
// one step reaches No.
const KeyCase KEY_CASES[] = {
    {MB_YESNOCANCEL, "!", IDYES},
    {MB_YESNOCANCEL, ">!", IDNO},
    {MB_YESNOCANCEL, ">>!", IDCANCEL},
    {MB_YESNOCANCEL, ">>>!", IDYES},
    {MB_YESNOCANCEL, "<!", IDCANCEL},
    {MB_YESNOCANCEL, "><!", IDYES},
    {MB_YESNOCANCEL, "~", IDCANCEL},
    {MB_YESNOCANCEL, "n", IDNO},
    {MB_YESNOCANCEL, "N", IDNO},
    {MB_YESNOCANCEL, ">Y", IDYES},
    {MB_YESNOCANCEL, "cxo", std::nullopt},
    {MB_OK, "!", IDOK},
    {MB_OK, "~", IDOK},
    {MB_OK, "yn>", std::nullopt},
    {ERROR_REPORT, "~", IDOK},
    {MB_YESNO, "~", std::nullopt},
    {MB_YESNO, "~>!", IDNO},
    {MB_OKCANCEL, "~", IDCANCEL},
};

TEST(BoxFocus, KeysPressButtons) {
  for (const KeyCase& c : KEY_CASES) {
    SCOPED_TRACE("style " + std::to_string(c.style) + " keys " + c.keys);
    EXPECT_EQ(Type(c.style, c.keys), c.result);
  }
}

// Labels are copied into strings so that the comparisons go by content and order.
std::vector<std::string> Labels(uint16_t style) {
  std::vector<std::string> labels;
  for (const BoxButton& button : ButtonsOf(style)) labels.emplace_back(button.label);
  return labels;
}

TEST(BoxFace, ButtonsOfTheStyleType) {
  EXPECT_EQ(Labels(MB_OK), std::vector<std::string>{"OK"});
  EXPECT_EQ(Labels(MB_YESNOCANCEL), (std::vector<std::string>{"Yes", "No", "Cancel"}));
  EXPECT_EQ(Labels(ERROR_REPORT), std::vector<std::string>{"OK"});
  // The icon bit is added to the style here to show that it does not disturb the choice of
  // buttons.
  EXPECT_EQ(Labels(MB_YESNOCANCEL | MB_ICONHAND),
            (std::vector<std::string>{"Yes", "No", "Cancel"}));
}

// Left without a button, a box gives what changes nothing.
TEST(BoxFace, ALeftBoxGivesCancelOrItsOneButton) {
  EXPECT_EQ(LeftResult(MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(LeftResult(MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(LeftResult(MB_OK), IDOK);
  EXPECT_EQ(LeftResult(ERROR_REPORT), IDOK);
  // With no Cancel button the box gives No when left, although the escape key does nothing in this
  // same style.
  EXPECT_EQ(LeftResult(MB_YESNO), IDNO);
}

TEST(BoxFace, TitleIconAndPlace) {
  // A null caption takes the title "Error", which is how FailStop's report is headed.
  EXPECT_STREQ(TitleOf({0, "text", nullptr, MB_OK}), "Error");
  EXPECT_STREQ(TitleOf({0, "text", "Tolverin", MB_OK}), "Tolverin");
  EXPECT_TRUE(ShowsStopIcon(ERROR_REPORT));
  EXPECT_TRUE(StaysAboveAll(ERROR_REPORT));
  EXPECT_FALSE(ShowsStopIcon(MB_YESNOCANCEL));
  // The stop icon alone does not keep a box on top; ERROR_REPORT differs by also carrying
  // MB_SYSTEMMODAL.
  EXPECT_FALSE(StaysAboveAll(MB_YESNOCANCEL | MB_ICONHAND));
}

}  // namespace
