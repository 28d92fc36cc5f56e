// Message boxes answered by a script, TOLVERIN_ANSWERS, one answer per box in order.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/boxes/box.h"

// The answer a script word stands for, in any case: yes, no, cancel, ok, or none for a box
// that cannot be shown.
std::optional<int16_t> AnswerForWord(std::string_view word);

class ScriptedBoxes : public BoxPresenter {
 public:
  // quiet: the boxes give no line on standard error.
  ScriptedBoxes(std::vector<int16_t> answers, bool quiet)
      : answers_(std::move(answers)), quiet_(quiet) {}

  // The next answer; once the script has run out, the box is left (Cancel, or OK in a box with
  // OK alone). A box with OK alone is answered OK, the script kept, unless the next answer is ok
  // or none. BOX_SCRIPT_WRONG (after a line on standard error) when the answer names a button
  // the box does not have. Unless quiet, each box answered is one line on standard error: its
  // text and the answer, so that a scripted run says what happened.
  int16_t Show(const BoxRequest& box) override;

 private:
  int16_t Answered(const BoxRequest& box, int16_t answer, const char* how = "");

  std::vector<int16_t> answers_;
  bool quiet_;
  size_t next_ = 0;
};
