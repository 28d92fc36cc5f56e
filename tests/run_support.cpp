/*
 * Builds the transcript lines the tests expect, character for character, and runs a program with a
 * scratch transcript whose lines come back beside the process result.
 */
#include "tests/run_support.h"

#include <cstdio>
#include <utility>

// The text goes in unescaped, so it must hold no double quote or backslash.
std::string BoxLine(const std::string& text, int style, int result) {
  return R"({"event":"box","owner":0,"caption":"Tolverin v1.00  -  Morrowgale","text":")" + text +
         R"(","style":)" + std::to_string(style) + R"(,"result":)" + std::to_string(result) + "}";
}

std::string ReportLine(const std::string& text, int result) {
  return R"({"event":"box","owner":0,"caption":null,"text":")" + text +
         R"(","style":4112,"result":)" + std::to_string(result) + "}";
}

std::string ReportLine(int error, int offset) {
  char text[40];
  // Only the low byte of the error is shown: 5 and 0x71 give "Runtime error 005 at 0001:0071."
  std::snprintf(text, sizeof text, "Runtime error %03d at 0001:%04X.", error & 0xFF, offset);
  return ReportLine(text, 1);
}

std::string RestartLine(const std::string& outcome) {
  return R"({"event":"restart","code":67,"reserved":0,"outcome":")" + outcome + R"("})";
}

std::string SwitchedToMsdos(std::string text) {
  // Without BootWin=1 in the text, find gives npos and replace throws std::out_of_range.
  text.replace(text.find("BootWin=1"), 9, "BootWin=0");
  return text;
}

RunRecord RunOnDrive(const std::string& binary, const TempDrive& drive, const std::string& answers,
                     std::map<std::string, std::string> settings) {
  return RunOnDrive(binary, drive.Setting(), answers, std::move(settings));
}

RunRecord RunOnDrive(const std::string& binary, const std::string& drive_c,
                     const std::string& answers, std::map<std::string, std::string> settings) {
  TempDrive logs;
  // try_emplace leaves a setting the caller passed, so a test can replace any of these three.
  settings.try_emplace("TOLVERIN_DRIVE_C", drive_c);
  settings.try_emplace("TOLVERIN_TRANSCRIPT", (logs.Path() / "transcript").string());
  settings.try_emplace("TOLVERIN_ANSWERS", answers);
  RunResult result = RunProcess(binary, settings);
  // The lines are read while logs still exists; its folder goes when it does.
  return {result, logs.Lines("transcript")};
}

Lines WithoutNotices(const Lines& transcript) {
  Lines kept;
  for (const std::string& line : transcript) {
    if (line.rfind(R"({"event":"notice")", 0) != 0) kept.push_back(line);
  }
  return kept;
}
