#include "host/linux/scripted_boxes.h"

#include <algorithm>
#include <string>

#include "host/linux/code_pages.h"
#include "host/linux/complaint.h"
#include "host/linux/json_text.h"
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

// The buttons of each box type, the style's low four bits; IDABORT, IDRETRY and IDIGNORE
// have no script word.
std::vector<int16_t> Buttons(uint16_t style) {
  switch (style & MB_TYPEMASK) {
    case MB_OK:
      return {IDOK};
    case 1:
      return {IDOK, IDCANCEL};  // OK, Cancel
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case 4:
      return {IDYES, IDNO};  // Yes, No
    case 5:
      return {IDCANCEL};  // Retry, Cancel
    default:
      return {};  // Abort, Retry, Ignore
  }
}

bool IsButtonOf(int16_t answer, uint16_t style) {
  const std::vector<int16_t> buttons = Buttons(style);
  return answer == BOX_NOT_SHOWN ||
         std::find(buttons.begin(), buttons.end(), answer) != buttons.end();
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

int16_t ScriptedBoxes::Show(const BoxRequest& box) {
  if (next_ == answers_.size()) return BOX_NOT_SHOWN;
  const int16_t answer = answers_[next_++];
  if (IsButtonOf(answer, box.style)) return answer;
  Complain(std::string(ANSWERS_SETTING) + ": answer " + std::to_string(next_) + ", \"" +
           std::string(WordFor(answer)) + "\", is no button of the box " +
           JsonQuotedAnsi(box.text ? box.text : ""));
  return BOX_SCRIPT_WRONG;
}
