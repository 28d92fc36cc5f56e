#include "host/linux/scripted_boxes.h"

#include <algorithm>
#include <string>

#include "host/boxes/box_face.h"
#include "host/drive/code_pages.h"
#include "host/posix/complaint.h"
#include "host/json_text.h"
#include "host/linux/settings.h"
#include "host/win16.h"

namespace {

struct Word {
  std::string_view word;
  int16_t answer;
};

constexpr Word WORDS[] = {
    {"yes", IDYES}, {"no", IDNO}, {"cancel", IDCANCEL}, {"ok", IDOK}, {"none", BOX_NOT_SHOWN},
};

bool IsButtonOf(int16_t answer, uint16_t style) {
  if (answer == BOX_NOT_SHOWN) return true;
  const std::span<const BoxButton> buttons = ButtonsOf(style);
  return std::any_of(buttons.begin(), buttons.end(),
                     [answer](const BoxButton& button) { return button.result == answer; });
}

std::string_view WordFor(int16_t answer) {
  for (const Word& word : WORDS) {
    if (word.answer == answer) return word.word;
  }
  return "?";
}

}  // namespace

std::optional<int16_t> AnswerForWord(std::string_view word) {
  for (const Word& known : WORDS) {
    if (SameIgnoringAsciiCase(known.word, word)) return known.answer;
  }
  return std::nullopt;
}

int16_t ScriptedBoxes::Answered(const BoxRequest& box, int16_t answer, const char* how) {
  if (!quiet_) {
    Complain(std::string("box ") + JsonQuotedAnsi(box.text ? box.text : "") + ": " +
             std::string(WordFor(answer)) + how);
  }
  return answer;
}

int16_t ScriptedBoxes::Show(const BoxRequest& box) {
  // nobody is left to answer
  if (next_ == answers_.size()) return Answered(box, LeftResult(box.style), " (no answer left)");
  const int16_t answer = answers_[next_];
  // A box with OK alone offers no choice: it takes the next answer only when that answer is
  // meant for it, so that one script fits a run whether or not such a box comes.
  if (ButtonsOf(box.style).size() == 1 && answer != IDOK && answer != BOX_NOT_SHOWN) {
    return Answered(box, IDOK);
  }
  ++next_;
  if (IsButtonOf(answer, box.style)) {
    return Answered(box, answer, answer == BOX_NOT_SHOWN ? " (not shown)" : "");
  }
  Complain(std::string(ANSWERS_SETTING) + ": answer " + std::to_string(next_) + ", \"" +
           std::string(WordFor(answer)) + "\", is no button of the box " +
           JsonQuotedAnsi(box.text ? box.text : ""));
  return BOX_SCRIPT_WRONG;
}
