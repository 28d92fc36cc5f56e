// manual_options TEMPLATE: prints the manual page, its options made from the options table the
// program itself parses in place of the template's @SETTING_OPTIONS@ line, so that the page
// lists every setting's option as --help does.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "host/linux/settings.h"

namespace {

constexpr std::string_view MARK = "@SETTING_OPTIONS@";

// Text as roff prints it: backslashes and minus signs escaped, no request at a line's start.
std::string Roff(std::string_view text) {
  std::string roff = text.starts_with(".") || text.starts_with("'") ? "\\&" : "";
  for (char c : text) {
    if (c == '\\') roff += "\\e";
    else if (c == '-') roff += "\\-";
    else roff += c;
  }
  return roff;
}

// How an option is written: --NAME=ARG, --NAME[=ARG] or -L, --NAME.
std::string Head(const SettingOption& option) {
  const std::string name = Roff(std::string("--") + option.name);
  switch (option.value) {
    case OptionValue::required:
      return ".BI " + name + "= " + option.argument;
    case OptionValue::optional:
      return ".B " + name + "\\fR[=\\fI" + option.argument + "\\fR]";
    case OptionValue::none:
      break;
  }
  if (option.letter == 0) return ".B " + name;
  return ".BR " + Roff(std::string("-") + option.letter) + " \", \" " + name;
}

// An option's entry: its name and value, its meaning as a sentence, and the variable it sets.
std::string Entry(const SettingOption& option) {
  std::string meaning = option.meaning;
  meaning[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(meaning[0])));
  if (!meaning.ends_with(".")) meaning += ".";
  std::string sets = "\nSets\n.BR " + std::string(option.setting) + " .\n";
  if (option.bare != nullptr) {
    sets = "\nSets\n.B " + std::string(option.setting) +
           (option.value == OptionValue::none ? "\nto\n" : ",\nalone to\n") + ".BR " +
           option.bare + " .\n";
  }
  return ".TP\n" + Head(option) + "\n" + Roff(meaning) + sets;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: manual_options TEMPLATE\n";
    return 2;
  }
  std::ifstream page(argv[1]);
  if (!page) {
    std::cerr << "manual_options: cannot read " << argv[1] << "\n";
    return 1;
  }
  int marks = 0;
  for (std::string line; std::getline(page, line);) {
    if (line != MARK) {
      std::cout << line << "\n";
      continue;
    }
    ++marks;
    for (const SettingOption& option : SETTING_OPTIONS) std::cout << Entry(option);
  }
  if (marks != 1) {
    std::cerr << "manual_options: " << argv[1] << " holds " << marks << " " << MARK << " lines\n";
    return 1;
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
