// The Windows host's scripted answers, in a file of their own: its names would meet the Linux
// host's in one file.
#include <cstdint>
#include <vector>

#include "host/windows/answers.h"

std::vector<int16_t> WindowsScriptAnswers(const char* script, const std::vector<uint16_t>& styles) {
  ScriptedAnswers answers;
  char bad[64];
  if (!answers.Read(script, bad, sizeof bad)) return {};
  std::vector<int16_t> results;
  for (const uint16_t style : styles) results.push_back(answers.Next(style));
  return results;
}
