/*
 * Turns argv into a CommandLine with getopt_long, and builds the help, usage and version texts.
 * SETTING_OPTIONS drives both halves: the short letters, the long options, the help rows and the
 * option names in refusals are read from that one table. ReadCommandLine stores values under the
 * settings' variable names; OverEnvironment lays that map over an environment lookup, and
 * NamedAsGiven uses it to pick the name the user knows. Parsing works through getopt's global
 * variables, so two scans must not run at once.
 */
#include "host/linux/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "switch/texts.h"

namespace {

// HELP and VERSION are the short letters themselves, so that -h and --help come back from
// getopt_long as the same value. The other two are values getopt_long itself returns.
constexpr int HELP = 'h', VERSION = 'V', MISSING_VALUE = ':', UNKNOWN = '?';
// Above any one-byte letter, so that a long setting option can't be mistaken for a short one;
// subtracting it gives back the index.
constexpr int FIRST_SETTING = 0x100;          // the value getopt_long gives for SETTING_OPTIONS[i]

int HasArgument(OptionValue value) {
  return value == OptionValue::required   ? required_argument
         : value == OptionValue::optional ? optional_argument
                                          : no_argument;
}

// "hV" and the settings' letters; the lead ':' tells a missing value from the rest.
std::string ShortOptions() {
  std::string letters = ":hV";
  for (const SettingOption& option : SETTING_OPTIONS) {
    // No ':' follows the letter, so getopt_long takes no value with a short option, and
    // ReadCommandLine stores the option's bare value.
    if (option.letter != 0) letters += option.letter;
  }
  return letters;
}

// The setting a short option stands for, or nullptr.
const SettingOption* ByLetter(int letter) {
  for (const SettingOption& option : SETTING_OPTIONS) {
    if (option.letter != 0 && option.letter == letter) return &option;
  }
  return nullptr;
}

constexpr const char* USAGE_LINE = "Usage: tolverin [OPTION]...\n";

// The entries point at the names in SETTING_OPTIONS and copy nothing. With a null flag,
// getopt_long returns the last field: SETTING_OPTIONS[3] comes back as 0x103. The entry of nulls
// must stay last, since getopt_long finds the end of the list by it.
std::vector<option> LongOptions() {
  std::vector<option> options;
  for (size_t i = 0; i < std::size(SETTING_OPTIONS); ++i) {
    options.push_back({SETTING_OPTIONS[i].name, HasArgument(SETTING_OPTIONS[i].value), nullptr,
                       FIRST_SETTING + static_cast<int>(i)});
  }
  options.push_back({"help", no_argument, nullptr, HELP});
  options.push_back({"version", no_argument, nullptr, VERSION});
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

// The long option of a setting, without its "--".
std::string OptionName(const char* setting) {
  for (const SettingOption& option : SETTING_OPTIONS) {
    if (std::string_view(option.setting) == setting) return option.name;
  }
  // A setting without an option goes by its variable's name.
  return setting;
}

// The settings gathered so far are dropped: a refusal carries only its reason.
CommandLine Refused(std::string why) { return {CommandLine::Action::refuse, {}, std::move(why)}; }

// A prefix that getopt_long finds in more than one long option: those it could be.
std::string Candidates(const std::vector<option>& options, std::string_view prefix) {
  std::vector<std::string> names;
  for (const option& each : options) {
    if (each.name && std::string_view(each.name).starts_with(prefix)) {
      names.push_back(std::string("--") + each.name);
    }
  }
  // One match or none is no ambiguity; the empty string makes the caller report an unknown option.
  // Three matches read "--a, --b or --c".
  if (names.size() < 2) return "";
  std::string list = names.front();
  for (size_t i = 1; i < names.size(); ++i) {
    list += (i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  return list;
}

}  // namespace

CommandLine ReadCommandLine(int argc, char** argv) {
  const std::vector<option> options = LongOptions();
  const std::string short_options = ShortOptions();
  CommandLine line;
  optind = 0;  // a whole fresh scan, whatever came before
  opterr = 0;  // the refusal says what is wrong, in the host's own words
  for (;;) {
    const int got = getopt_long(argc, argv, short_options.c_str(), options.data(), nullptr);
    if (got == -1) break;
    // Returning here leaves the rest of argv unread: a bad option after --help goes unnoticed,
    // while one before it is refused.
    if (got == HELP) return {CommandLine::Action::help, {}, ""};
    if (got == VERSION) return {CommandLine::Action::version, {}, ""};
    // The word getopt_long has just passed over, "--name=value" cut at its "=".
    std::string word = argv[optind - 1];
    word = word.substr(0, word.find('='));
    if (got == MISSING_VALUE) return Refused("option " + word + " needs a value");
    if (got == UNKNOWN && !word.starts_with("--")) {
      return Refused(std::string("unknown option -") + static_cast<char>(optopt));
    }
    // For a long option, optopt is 0 when the name is unknown or ambiguous, and the option's own
    // value when it was given a "=value" it doesn't take, as in "--help=1".
    if (got == UNKNOWN && optopt != 0) return Refused("option " + word + " takes no value");
    if (got == UNKNOWN) {
      // getopt_long answers '?' for an unknown name and an ambiguous one alike, so the names are
      // searched again to tell them apart.
      const std::string could_be = Candidates(options, std::string_view(word).substr(2));
      if (!could_be.empty()) return Refused("option " + word + " is ambiguous: " + could_be + "?");
      return Refused("unknown option " + word);
    }
    const SettingOption* given =
        got >= FIRST_SETTING ? &SETTING_OPTIONS[got - FIRST_SETTING] : ByLetter(got);
    if (given == nullptr) return Refused(std::string("unknown option ") + word);
    // An option given twice keeps its last value. optarg is null when the option came without a
    // value, and bare stands in.
    line.settings[given->setting] = optarg != nullptr ? optarg : given->bare;
  }
  // A run that may ask for drive C: takes one argument: drive C:, as a file manager names the
  // file it opens with the program.
  const bool takes_drive = line.settings.contains(CHOOSE_DRIVE_SETTING);
  // optind now stands at the first word left over. Only the command line counts for takes_drive:
  // the same setting in the environment lets no argument through.
  if (optind < argc && !takes_drive) {
    return Refused(std::string("takes no arguments, and was given \"") + argv[optind] + "\"");
  }
  if (optind + 1 < argc) {
    return Refused("takes one argument with --" + OptionName(CHOOSE_DRIVE_SETTING) +
                   ", drive C:, and was given \"" + argv[optind + 1] + "\" too");
  }
  if (optind < argc) {
    if (line.settings.contains(DRIVE_C_SETTING)) {
      return Refused(std::string("drive C: is given twice: by --") + OptionName(DRIVE_C_SETTING) +
                     " and by the argument \"" + argv[optind] + "\"");
    }
    // Stored as if given by option, so that AskForDriveIfWanted, asking through OverEnvironment,
    // finds a drive set and opens no window.
    line.settings[DRIVE_C_SETTING] = argv[optind];
  }
  return line;
}

SettingNamer NamedAsGiven(const CommandLine& line) {
  // The lambda holds its own copy of the settings, so it may outlive the CommandLine.
  return [given = line.settings](const char* setting) -> std::string {
    if (given.contains(setting)) {
      for (const SettingOption& option : SETTING_OPTIONS) {
        if (std::string_view(option.setting) == setting) return std::string("--") + option.name;
      }
    }
    return setting;
  };
}

Environment OverEnvironment(const CommandLine& line, Environment environment) {
  return [settings = line.settings,
          environment = std::move(environment)](const char* name) -> std::optional<std::string> {
    const auto found = settings.find(name);
    // An empty value from the command line still wins over the environment's.
    if (found != settings.end()) return found->second;
    return environment(name);
  };
}

std::string UsageText() {
  return std::string(USAGE_LINE) + "Try 'tolverin --help' for more information.\n";
}

namespace {

// An option as --help shows it on the left: "-q, --quiet", "--drive=PATH", "--status[=FORM]".
std::string HelpLeft(const SettingOption& option) {
  return (option.letter != 0 ? std::string("-") + option.letter + ", " : std::string()) + "--" +
         option.name +
         (option.value == OptionValue::required   ? std::string("=") + option.argument
          : option.value == OptionValue::optional ? std::string("[=") + option.argument + "]"
                                                  : std::string());
}

// One row of --help: LEFT, then RIGHT in the column past the widest option and two spaces; a
// LEFT too wide for it stands on a line of its own.
std::string HelpRow(const std::string& left, const std::string& right, size_t column) {
  constexpr size_t INDENT = 2, GAP = 2;
  // With a column of 22, a left part of 20 characters just fits and one of 21 gets its own line.
  // The test also keeps the subtraction below from wrapping round.
  if (left.size() + GAP > column) {
    return std::string(INDENT, ' ') + left + "\n" + std::string(INDENT + column, ' ') + right +
           "\n";
  }
  return std::string(INDENT, ' ') + left + std::string(column - left.size(), ' ') + right + "\n";
}

}  // namespace

std::string HelpText() {
  // The --version row isn't in the table, so its 13 characters set the least width.
  size_t column = std::string_view("-V, --version").size();
  for (const SettingOption& option : SETTING_OPTIONS) {
    column = std::max(column, HelpLeft(option).size());
  }
  column += 2;
  std::string text = std::string(USAGE_LINE) +
      "Switches the next start of a PC between MS-DOS mode and Windows 95: rewrites the\n"
      "BootWin= line of c:\\msdos.sys (under Windows 95) or c:\\msdos.w40 (Windows 3.x)\n"
      "on drive C: (a directory, or the FAT volume of a disk image), asking in message\n"
      "boxes, then asks for a restart.\n"
      "\n"
      "Each option sets the variable beside it for this run, over the environment:\n";
  // Looked up in the table, so that the help follows a renamed option.
  const std::string choose = "--" + OptionName(CHOOSE_DRIVE_SETTING);
  for (const SettingOption& option : SETTING_OPTIONS) {
    text += HelpRow(HelpLeft(option), option.setting, column) + std::string(6, ' ') +
            option.meaning + "\n";
  }
  text += HelpRow("-h, --help", "show this help, exit", column) +
          HelpRow("-V, --version", "show the program's and the host's versions, exit", column) +
          "\n"
          "With " + choose + " one argument may follow the options: drive C:, as --" +
          OptionName(DRIVE_C_SETTING) + " names it\n(a desktop entry's %f).\n"
          "\n"
          "Exit status:\n" +
          HelpRow("0", "every ordinary end, --help and --version", column) +
          HelpRow("2, 3, 4, 5, 6, 29, 30, 31, 39", "a file step failed with that DOS error",
                  column) +
          HelpRow("101", "a write came short (a full disk, the file size limit)", column) +
          HelpRow("129, 130, 143", "stopped by SIGHUP, SIGINT or SIGTERM (128 + N)", column) +
          HelpRow("255", "the start was refused", column) +
          "--status: 0 when a text boot file was found, 1 when none was.\n"
          "See tolverin(1).\n";
  return text;
}

std::string VersionText() {
  return std::string("tolverin ") + TOLVERIN_HOST_VERSION + "\n" + Caption + "\n" +
         "host: Linux, standing in for Windows\n";
}
