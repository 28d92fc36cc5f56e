// What the whole-process tests share: the transcript lines the host writes, a typical boot file.
#pragma once
#include <string>

inline const std::string TypicalBootFile =
    "[Paths]\r\nWinDir=C:\\WINDOWS\r\nWinBootDir=C:\\WINDOWS\r\nHostWinBootDrv=C\r\n\r\n"
    "[Options]\r\nBootMulti=1\r\nBootWin=1\r\nBootGUI=1\r\n";

inline std::string BoxLine(const std::string& text, int style, int result) {
  return R"({"event":"box","owner":0,"caption":"Tolverin v1.00  -  Morrowgale","text":")" + text +
         R"(","style":)" + std::to_string(style) + R"(,"result":)" + std::to_string(result) + "}";
}

inline std::string ReportLine(const std::string& text, int result) {
  return R"({"event":"box","owner":0,"caption":null,"text":")" + text +
         R"(","style":4112,"result":)" + std::to_string(result) + "}";
}

inline std::string RestartLine(const std::string& outcome) {
  return R"({"event":"restart","code":67,"reserved":0,"outcome":")" + outcome + R"("})";
}
