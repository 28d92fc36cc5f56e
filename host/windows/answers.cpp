#include "host/windows/answers.h"

#include "host/win16.h"

namespace {

struct Word {
  const char* word;
  int16_t answer;
};

constexpr Word WORDS[] = {
    {"yes", IDYES}, {"no", IDNO}, {"cancel", IDCANCEL}, {"ok", IDOK}, {"none", BOX_NOT_SHOWN},
};

// The buttons of each button style the program uses, left to right.
struct Buttons {
  uint16_t style;
  int16_t results[3];
  unsigned count;
};

constexpr Buttons BUTTONS[] = {
    {MB_OK, {IDOK}, 1},
    {MB_OKCANCEL, {IDOK, IDCANCEL}, 2},
    {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, 3},
    {MB_YESNO, {IDYES, IDNO}, 2},
};

const Buttons& ButtonsOf(uint16_t style) {
  for (const Buttons& buttons : BUTTONS) {
    if (buttons.style == (style & MB_TYPEMASK)) return buttons;
  }
  return BUTTONS[0];  // any other style is shown with OK, as the Linux host shows it
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The word from begin to end, blanks around it left out, matched in any case.
bool AnswerOf(const char* begin, const char* end, int16_t* answer) {
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  for (const Word& word : WORDS) {
    const char* known = word.word;
    const char* at = begin;
    while (at < end && *known && Lower(*at) == *known) ++at, ++known;
    if (at == end && *known == '\0') {
      *answer = word.answer;
      return true;
    }
  }
  return false;
}

void CopyWord(const char* begin, const char* end, char* out, unsigned size) {
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  unsigned length = 0;
  while (begin < end && length + 1 < size) out[length++] = *begin++;
  out[length] = '\0';
}

}  // namespace

bool ScriptedAnswers::Read(const char* text, char* bad_word, unsigned bad_word_size) {
  count_ = next_ = 0;
  const char* at = text;
  while (*at && IsBlank(*at)) ++at;
  if (*at == '\0') return true;  // a script with no answers
  for (const char* begin = text;;) {
    const char* end = begin;
    while (*end && *end != ',') ++end;
    int16_t answer = 0;
    if (!AnswerOf(begin, end, &answer)) {
      CopyWord(begin, end, bad_word, bad_word_size);
      return false;
    }
    if (count_ < MOST) answers_[count_++] = answer;
    if (*end == '\0') return true;
    begin = end + 1;
  }
}

int16_t ScriptedAnswers::Next(uint16_t style) {
  const Buttons& buttons = ButtonsOf(style);
  if (next_ == count_) {
    for (unsigned i = 0; i < buttons.count; ++i) {
      if (buttons.results[i] == IDCANCEL) return IDCANCEL;
    }
    return buttons.results[buttons.count - 1];
  }
  const int16_t answer = answers_[next_];
  // A box with OK alone offers no choice: it takes the next answer only when that answer is
  // meant for it, so that one script fits a run whether or not such a box comes.
  if (buttons.count == 1 && answer != IDOK && answer != BOX_NOT_SHOWN) return IDOK;
  ++next_;
  if (answer == BOX_NOT_SHOWN) return answer;
  for (unsigned i = 0; i < buttons.count; ++i) {
    if (buttons.results[i] == answer) return answer;
  }
  return BOX_SCRIPT_WRONG;
}

const char* ScriptedAnswers::WordTaken() const {
  if (next_ == 0) return "?";
  for (const Word& word : WORDS) {
    if (word.answer == answers_[next_ - 1]) return word.word;
  }
  return "?";
}
