// The Windows host answers a script's boxes as the Linux host does, for every style of box: the
// same answer taken, kept or refused, and the same box left once the script has run out.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/linux/scripted_boxes.h"
#include "host/win16.h"

std::vector<int16_t> WindowsScriptAnswers(const char* script, const std::vector<uint16_t>& styles);

namespace {

std::vector<int16_t> LinuxScriptAnswers(const std::string& script,
                                        const std::vector<uint16_t>& styles) {
  std::vector<int16_t> words;
  std::stringstream list(script);
  for (std::string word; std::getline(list, word, ',');) words.push_back(*AnswerForWord(word));
  ScriptedBoxes boxes(words, /*quiet=*/true);
  std::vector<int16_t> results;
  for (const uint16_t style : styles) results.push_back(boxes.Show({0, "box", "caption", style}));
  return results;
}

TEST(WindowsAnswers, EachBoxIsAnsweredAsOnLinux) {
  const std::vector<std::vector<uint16_t>> runs = {
      {MB_YESNOCANCEL, MB_OK, MB_OK},
      {MB_YESNO, MB_YESNO},  // run out without Cancel: No, never Yes
      {MB_OKCANCEL, MB_OK},
      {MB_OK, MB_YESNOCANCEL, MB_OK},
      {MB_ICONHAND | MB_SYSTEMMODAL, MB_YESNOCANCEL},
  };
  for (const char* script : {"", "no", "yes", "cancel", "ok", "none", "no,ok", "ok,no", "yes,yes"}) {
    for (const std::vector<uint16_t>& styles : runs) {
      SCOPED_TRACE(std::string("script \"") + script + "\", first style " +
                   std::to_string(styles.front()));
      EXPECT_EQ(WindowsScriptAnswers(script, styles), LinuxScriptAnswers(script, styles));
    }
  }
  EXPECT_EQ(WindowsScriptAnswers("", {MB_YESNO}), std::vector<int16_t>{IDNO});
}

}  // namespace
