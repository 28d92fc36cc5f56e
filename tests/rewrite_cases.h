// What the rewrite makes of each kind of content, Windows 95 answering No: one table that runs on
// every kind of drive C:.
#pragma once
#include <string>
#include <vector>

struct RewriteCase {
  const char* what;
  std::string before;
  std::string after;
};

inline std::vector<RewriteCase> RewriteCases() {
  using namespace std::string_literals;
  const std::string l300(300, 'x');
  const std::string l79(79, 'w');
  return {
      {"value already set", "[Options]\r\nBootWin=0\r\n", "[Options]\r\nBootWin=0\r\n"},
      {"letter case of the key kept", "[paths]\r\nbootwin=1\r\nBOOTWIN=1\r\n",
       "[paths]\r\nbootwin=0\r\nBOOTWIN=0\r\n"},
      {"only the ninth character", "[Options]\r\nBootWin=10\r\nBootWin= 1\r\n",
       "[Options]\r\nBootWin=00\r\nBootWin=01\r\n"},
      {"key ending at its equals sign", "[Options]\r\nBootWin=\r\n", "[Options]\r\nBootWin=0\r\n"},
      {"key lines in any section", "[Paths]\r\nBootWin=1\r\n[Options]\r\nBootWin=1\r\n",
       "[Paths]\r\nBootWin=0\r\n[Options]\r\nBootWin=0\r\n"},
      {"blank before the key: inserted", "[Options]\r\n BootWin=1\r\n",
       "[Options]\r\nBootWin=0\r\n BootWin=1\r\n"},
      {"inserted after each [Options]", "[Paths]\r\n[Options]\r\nA=1\r\n[options] x\r\n",
       "[Paths]\r\n[Options]\r\nBootWin=0\r\nA=1\r\n[options] x\r\nBootWin=0\r\n"},
      {"[Options] last, no line end", "[Paths]\r\n[Options]", "[Paths]\r\n[Options]\r\nBootWin=0\r\n"},
      {"no key and no [Options]", "[Paths]\r\nA=1\r\n", "[Paths]\r\nA=1\r\n"},
      {"CR alone and no last line end", "[Options]\rBootWin=1\r\r\nA=1",
       "[Options]\r\nBootWin=0\r\n\r\nA=1\r\n"},
      {"nothing behind the first Ctrl-Z", "[Options]\r\nBootWin=1\r\n\x1a" "BootWin=1\r\n",
       "[Options]\r\nBootWin=0\r\n"},
      {"a long line whole", "[Options]\r\n" + l300 + "\r\nBootWin=1" + l300 + "\r\n",
       "[Options]\r\n" + l300 + "\r\nBootWin=0" + l300 + "\r\n"},
      {"79 and 80 characters", "[Options]\r\nBootWin=1" + std::string(70, 'y') + "\r\nBootWin=1" +
                                   std::string(71, 'z') + "\r\n",
       "[Options]\r\nBootWin=0" + std::string(70, 'y') + "\r\nBootWin=0" + std::string(71, 'z') +
           "\r\n"},
      // only the first 79 characters of a line are tested; what follows is never a key or header
      {"BootWin= and [Options] behind the 79th character",
       "[Options]\r\n" + l79 + "BootWin=1\r\n" + l79 + "[Options]\r\n",
       "[Options]\r\nBootWin=0\r\n" + l79 + "BootWin=1\r\n" + l79 + "[Options]\r\n"},
      {"a key line beside BootWin= behind the 79th character",
       "[Options]\r\nBootWin=1\r\n" + l79 + "BootWin=1\r\n",
       "[Options]\r\nBootWin=0\r\n" + l79 + "BootWin=1\r\n"},
      // a byte from 0x80 up is no letter: B with bit 7 set is no B
      {"no key with bit 7 set: inserted", "[Options]\r\n\xC2ootWin=1\r\nB\xEFotWin=1\r\n",
       "[Options]\r\nBootWin=0\r\n\xC2ootWin=1\r\nB\xEFotWin=1\r\n"},
      {"zero bytes carried", "[Options]\r\nA=\0b\r\nBootWin=\0x\r\n"s,
       "[Options]\r\nA=\0b\r\nBootWin=0x\r\n"s},
  };
}
