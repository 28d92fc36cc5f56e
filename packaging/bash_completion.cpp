// Prints the bash completion of tolverin's options and of the values they know, made from the
// options table the program itself parses, so that a new setting's option is completed without
// another edit.
#include <cstdio>
#include <string>
#include <string_view>

#include "host/linux/settings.h"

namespace {

// Arguments that name a file or a directory get the shell's file completion.
bool NamesAFile(std::string_view argument) { return argument == "PATH" || argument == "FILE"; }

// A LIST is words separated by commas: each is completed after the last comma.
bool IsList(std::string_view argument) { return argument == "LIST"; }

// "a, b, c" as compgen takes its words: "a b c".
std::string Words(std::string_view values) {
  std::string words;
  for (char c : values) {
    if (c != ',') words += c;
  }
  return words;
}

// The case arm that completes an option's value.
std::string ValueArm(const SettingOption& option) {
  const std::string name = std::string("--") + option.name;
  if (NamesAFile(option.argument)) {
    return "      " + name +
           ") compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n";
  }
  if (!option.values) return "";
  const std::string words = Words(option.values);
  if (IsList(option.argument)) {
    return "      " + name + ") local head=; [[ $cur == *,* ]] && head=${cur%,*},\n" +
           "        COMPREPLY=($(compgen -P \"$head\" -W '" + words +
           "' -- \"${cur##*,}\")); compopt -o nospace 2>/dev/null ;;\n";
  }
  return "      " + name + ") COMPREPLY=($(compgen -W '" + words + "' -- \"$cur\")) ;;\n";
}

}  // namespace

int main() {
  std::string words = "-h --help -V --version";  // what a word may start as
  std::string valued;        // the options that take the next word as their value
  std::string value_taking;  // the options that take a value after "=", --status's too
  std::string arms;          // how each option's value is completed
  for (const SettingOption& option : SETTING_OPTIONS) {
    const std::string name = std::string("--") + option.name;
    if (option.letter != 0) words += std::string(" -") + option.letter;
    if (option.value != OptionValue::required) words += " " + name;
    if (option.value == OptionValue::none) continue;
    words += " " + name + "=";
    if (option.value == OptionValue::required) valued += " " + name;
    value_taking += " " + name;
    arms += ValueArm(option);
  }
  std::string drive_argument;  // the option after which one argument names drive C:
  for (const SettingOption& option : SETTING_OPTIONS) {
    if (std::string_view(option.setting) == CHOOSE_DRIVE_SETTING) {
      drive_argument = std::string("--") + option.name;
    }
  }
  std::printf(
      "# bash completion for tolverin -*- shell-script -*-\n"
      "# Made by the build from the program's own options table.\n"
      "_tolverin() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  local option=\n"
      "  # bash splits --drive=PATH at the =; --drive PATH is a word each.\n"
      "  if [[ $cur == = ]]; then option=$prev; cur=\n"
      "  elif [[ $prev == = ]]; then option=${COMP_WORDS[COMP_CWORD-2]}\n"
      "  elif [[ $cur == --*=* ]]; then option=${cur%%%%=*}; cur=${cur#*=}\n"
      "  elif [[ ' %s ' == *\" $prev \"* ]]; then option=$prev\n"
      "  fi\n"
      "  # A unique prefix stands for its option, as the program reads it.\n"
      "  local matches=($(compgen -W '%s' -- \"$option\"))\n"
      "  [[ ${#matches[@]} == 1 ]] && option=${matches[0]}\n"
      "  if [[ -n $option ]]; then\n"
      "    case $option in\n"
      "%s"
      "      *) COMPREPLY=() ;;\n"
      "    esac\n"
      "    return\n"
      "  fi\n"
      "  # With %s, a word that is no option is drive C:, a file or a directory.\n"
      "  if [[ $cur != -* && \" ${COMP_WORDS[*]} \" == *' %s '* ]]; then\n"
      "    compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")); return\n"
      "  fi\n"
      "  COMPREPLY=($(compgen -W '%s' -- \"$cur\"))\n"
      "  [[ ${COMPREPLY[0]:-} == *= ]] && compopt -o nospace 2>/dev/null\n"
      "}\n"
      "complete -F _tolverin tolverin\n",
      valued.c_str(), value_taking.c_str(), arms.c_str(), drive_argument.c_str(),
      drive_argument.c_str(), words.c_str());
  return std::ferror(stdout) ? 1 : 0;
}
