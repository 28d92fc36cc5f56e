// Message boxes answered by a script, TOLVERIN_ANSWERS: the same words, in the same order, as the
// Linux host reads them, so that one table of runs serves both programs.
#pragma once
#include <cstdint>

constexpr int16_t BOX_NOT_SHOWN = 0;      // a box that cannot be shown; the script's "none"
constexpr int16_t BOX_SCRIPT_WRONG = -1;  // the answer names a button the box does not have

class ScriptedAnswers {
 public:
  static constexpr unsigned MOST = 64;  // more answers than the program ever asks for

  // Reads the comma-separated words; false, with the word that could not be read, when one is
  // no answer.
  bool Read(const char* text, char* bad_word, unsigned bad_word_size);
  // The next answer for a box of that style: once the script has run out, the box is left
  // (Cancel, or the box's last button where it has none); BOX_SCRIPT_WRONG for an answer the box
  // has no button for.
  int16_t Next(uint16_t style);
  // The number of the answer Next gave last, from 1, and its word.
  unsigned Taken() const { return next_; }
  const char* WordTaken() const;

 private:
  int16_t answers_[MOST] = {};
  unsigned count_ = 0;
  unsigned next_ = 0;
};
