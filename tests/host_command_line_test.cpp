// The host's command line: each setting's option, --help and --version, and what is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/linux/command_line.h"
#include "host/linux/drive_chooser.h"

namespace {

using Words = std::vector<std::string>;
using Values = std::map<std::string, std::string>;

// Reads the words as the arguments after the program's name.
CommandLine Read(Words words) {
  // The word list is a copy, so the caller's table stays as it was. The name must go in before
  // pointers are taken, since an insert moves the strings and may move the whole buffer.
  words.insert(words.begin(), "tolverin");
  // The pointers lead into the strings of words itself, so words may not change or go away until
  // the command line has been read.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // As in main, a null pointer ends the list and is not counted: for {"--help"} the vector holds
  // three entries while the count passed, taken from words, is 2.
  argv.push_back(nullptr);
  return ReadCommandLine(static_cast<int>(words.size()), argv.data());
}

TEST(CommandLine, SettingOptionsGiveTheirVariables) {
  // Each row pairs arguments with the whole map they must give, so a setting too many fails as
  // surely as one missing. A value is split off at the first equals sign (t=1.jsonl stays whole),
  // and the word after an option that needs a value is that value even when it looks like an
  // option.
  const std::pair<Words, Values> lines[] = {
      {{}, {}},
      {{"--"}, {}},
      {{"--drive", "/mnt/c"}, {{"TOLVERIN_DRIVE_C", "/mnt/c"}}},
      {{"--drive=/mnt/c", "--winver=3.10"},
       {{"TOLVERIN_DRIVE_C", "/mnt/c"}, {"TOLVERIN_WINVER", "3.10"}}},
      {{"--answers=", "--ui", "script"}, {{"TOLVERIN_ANSWERS", ""}, {"TOLVERIN_UI", "script"}}},
      {{"--transcript=t=1.jsonl"}, {{"TOLVERIN_TRANSCRIPT", "t=1.jsonl"}}},
      {{"--restart-command", "--drive"}, {{"TOLVERIN_RESTART_COMMAND", "--drive"}}},
      {{"--trans=t", "--"}, {{"TOLVERIN_TRANSCRIPT", "t"}}},                // a unique prefix
      {{"--winver=3.10", "--winver=3.95"}, {{"TOLVERIN_WINVER", "3.95"}}},  // the last wins
  };
  for (const auto& [words, values] : lines) {
    const CommandLine line = Read(words);
    // The refusal is printed on failure, as it tells why a line meant to run was turned down.
    EXPECT_EQ(line.action, CommandLine::Action::run) << line.refusal;
    EXPECT_EQ(line.settings, values);
  }
}

TEST(CommandLine, EverySettingHasAnOptionAndHelpLine) {
  const std::string help = HelpText();
  // The column counts from the start of the line that holds --drive: with the line feed before it
  // at 100 and the variable at 131, the column is 30. The line feed in the search text picks the
  // variable where it ends a line.
  const size_t column = help.find("TOLVERIN_DRIVE_C\n") - help.rfind('\n', help.find("--drive")) - 1;
  for (const SettingOption& option : SETTING_OPTIONS) {
    const std::string name = std::string("--") + option.name;
    // An option that takes no value is given bare and must set its own fixed text. The space after
    // its name in the help search keeps a longer option with the same beginning from matching.
    if (option.value == OptionValue::none) {
      EXPECT_EQ(Read({name}).settings, (Values{{option.setting, option.bare}})) << option.name;
      EXPECT_NE(help.find(name + " "), std::string::npos);
    } else {
      // The value is joined with an equals sign because that form serves both kinds left here,
      // required and optional; an optional value is not taken from the next word.
      const CommandLine line = Read({name + "=x"});
      EXPECT_EQ(line.settings, (Values{{option.setting, "x"}})) << option.name;
      // Help writes an optional value's argument after "[=" and a required one's after "=".
      EXPECT_NE(help.find(name + (option.value == OptionValue::optional ? "[=" : "=") +
                          option.argument),
                std::string::npos);
    }
    // Every variable in one column, apart from the widest option.
    const size_t at = help.find(std::string(option.setting) + "\n");
    // This has to stop the test: with nothing found, the substr below would start far past the end
    // of the text and throw.
    ASSERT_NE(at, std::string::npos) << option.setting;
    EXPECT_EQ(help.substr(at - 2, 2), "  ") << option.name;
    // The same count as for --drive above, here from the line feed before this variable.
    EXPECT_EQ(at - help.rfind('\n', at) - 1, column) << option.name;
  }
}

TEST(CommandLine, OptionsWithoutAValueSetTheirOwn) {
  // An option with an optional value sets a default when bare, text for --status, and the given
  // text after an equals sign. With --choose-drive a single plain argument is taken as drive C:,
  // and after "--" even one that begins with a dash.
  const std::pair<Words, Values> lines[] = {
      {{"--status"}, {{"TOLVERIN_STATUS", "text"}}},
      {{"--status=json"}, {{"TOLVERIN_STATUS", "json"}}},
      {{"-q", "--answers=no"}, {{"TOLVERIN_QUIET", "1"}, {"TOLVERIN_ANSWERS", "no"}}},
      {{"--quiet"}, {{"TOLVERIN_QUIET", "1"}}},
      {{"--choose-drive", "win95.img"},
       {{"TOLVERIN_CHOOSE_DRIVE", "1"}, {"TOLVERIN_DRIVE_C", "win95.img"}}},  // a file manager's
      {{"--choose-drive", "--", "-a.img"},
       {{"TOLVERIN_CHOOSE_DRIVE", "1"}, {"TOLVERIN_DRIVE_C", "-a.img"}}},
  };
  for (const auto& [words, values] : lines) {
    const CommandLine line = Read(words);
    EXPECT_EQ(line.action, CommandLine::Action::run) << line.refusal;
    EXPECT_EQ(line.settings, values) << words[0];
  }
  EXPECT_EQ(Read({"--quiet=1"}).refusal, "option --quiet takes no value");
  // The word after --status is not its value but an argument of its own, and those are refused
  // without --choose-drive.
  EXPECT_EQ(Read({"--status", "json"}).refusal, "takes no arguments, and was given \"json\"");
}

TEST(CommandLine, HelpAndVersionAreTheFirstMet) {
  // Reading stops at the first option that settles the action. So -h before --bogus still gives
  // help, --bogus before --help is refused, and of --version and --help the earlier one counts.
  const std::pair<Words, CommandLine::Action> lines[] = {
      {{"--help"}, CommandLine::Action::help},
      {{"-h", "--bogus"}, CommandLine::Action::help},
      {{"--drive=x", "--version", "--help"}, CommandLine::Action::version},
      {{"-V"}, CommandLine::Action::version},
      {{"--vers"}, CommandLine::Action::version},
      {{"--bogus", "--help"}, CommandLine::Action::refuse},
  };
  for (const auto& [words, action] : lines) EXPECT_EQ(Read(words).action, action) << words[0];
}

TEST(CommandLine, UnknownOptionsAndStrayArgumentsAreRefusedInOneLine) {
  // The texts are compared whole. --r fits two options and is refused with both named, where a
  // unique prefix would pass. After "--" the word --help is a plain argument, so it is refused and
  // shows no help.
  const std::pair<Words, std::string> lines[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"--r=x"}, "option --r is ambiguous: --restart-command or --restart-time-limit?"},
      {{"-x"}, "unknown option -x"},
      {{"--drive"}, "option --drive needs a value"},
      {{"--help=yes"}, "option --help takes no value"},
      {{"msdos.sys"}, "takes no arguments, and was given \"msdos.sys\""},
      {{"--drive=x", "--", "--help"}, "takes no arguments, and was given \"--help\""},
      {{"-"}, "takes no arguments, and was given \"-\""},
      {{"--choose-drive", "a.img", "b.img"},
       "takes one argument with --choose-drive, drive C:, and was given \"b.img\" too"},
      {{"--drive=a.img", "--choose-drive", "b.img"},
       "drive C: is given twice: by --drive and by the argument \"b.img\""},
  };
  for (const auto& [words, refusal] : lines) {
    const CommandLine line = Read(words);
    EXPECT_EQ(line.action, CommandLine::Action::refuse) << words[0];
    EXPECT_EQ(line.refusal, refusal);
  }
}

TEST(CommandLine, ASettingIsNamedAsTheUserGaveIt) {
  // The option was shortened to --dr, yet the full name comes back. A setting that no option gave
  // keeps the name of its variable.
  const SettingNamer named = NamedAsGiven(Read({"--dr=/mnt/c"}));
  EXPECT_EQ(named("TOLVERIN_DRIVE_C"), "--drive");
  EXPECT_EQ(named("TOLVERIN_WINVER"), "TOLVERIN_WINVER");
}

TEST(CommandLine, OptionsGoOverTheEnvironment) {
  const Environment environment = [](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "TOLVERIN_DRIVE_C") return "/from/environment";
    if (std::string(name) == "TOLVERIN_WINVER") return "3.10";
    return std::nullopt;
  };
  // Three sources meet here: the drive is in both and the option wins, the version comes through
  // from the environment, and the answers are only an option. The empty text of --answers= is a
  // value, so it must come back as "" and not as unset.
  const Environment over =
      OverEnvironment(Read({"--drive=/from/option", "--answers="}), environment);
  EXPECT_EQ(over("TOLVERIN_DRIVE_C"), "/from/option");
  EXPECT_EQ(over("TOLVERIN_WINVER"), "3.10");
  EXPECT_EQ(over("TOLVERIN_ANSWERS"), "");
  EXPECT_EQ(over("TOLVERIN_UI"), std::nullopt);
}

// Drive C: is asked for only when the desktop's option is on and no drive is set; the chooser
// then needs a display, and says how to go on without one.
TEST(DriveChooser, AsksOnlyForAMissingDriveAndRefusesWhatItCannotDo) {
  const char* display = std::getenv("DISPLAY");
  // The text is copied because the pointer from getenv need not stay good once the environment
  // changes; afterwards display only tells whether the variable was set.
  const std::string kept = display ? display : "";
  // Without a display the chooser cannot open a window, so the last case ends in a refusal on a
  // desktop too and does not wait for a user.
  unsetenv("DISPLAY");
  // Unset, 0 and white space all leave the chooser off. An unreadable "yes" is refused even though
  // a drive is set, so the switch is checked before the drive makes the question needless.
  const struct {
    std::optional<std::string> choose, drive;
    DriveAsked::End end;
    std::string refusal;
  } cases[] = {
      {std::nullopt, std::nullopt, DriveAsked::End::go_on, ""},
      {"0", std::nullopt, DriveAsked::End::go_on, ""},
      {" ", std::nullopt, DriveAsked::End::go_on, ""},
      {"1", "/mnt/c", DriveAsked::End::go_on, ""},
      {"yes", "/mnt/c", DriveAsked::End::refused,
       "TOLVERIN_CHOOSE_DRIVE: cannot read \"yes\": give 1 to ask for drive C: in a window when "
       "none is set, or 0"},
      {"1", std::nullopt, DriveAsked::End::refused,
       "no drive C: is set, and none can be asked for in a window (DISPLAY is not set): name it "
       "with --drive (TOLVERIN_DRIVE_C)"},
  };
  for (const auto& given : cases) {
    SCOPED_TRACE(given.choose.value_or("unset"));
    // The lambda refers to the row of this turn, which outlives both the call and the environment
    // that comes back in asked.
    const Environment environment = [&](const char* name) -> std::optional<std::string> {
      if (std::string(name) == "TOLVERIN_CHOOSE_DRIVE") return given.choose;
      if (std::string(name) == "TOLVERIN_DRIVE_C") return given.drive;
      return std::nullopt;
    };
    const DriveAsked asked = AskForDriveIfWanted(environment);
    EXPECT_EQ(asked.end, given.end);
    EXPECT_EQ(asked.refusal, given.refusal);
    // Going on must not make up a drive: an unset one is still unset in the environment handed
    // back, and a given one is unchanged.
    if (asked.end == DriveAsked::End::go_on) {
      EXPECT_EQ(asked.environment("TOLVERIN_DRIVE_C"), given.drive);
    }
  }
  // The checks above are all EXPECT, which do not leave the test, so a failed one still gets here
  // and later tests find the display as it was.
  if (display) setenv("DISPLAY", kept.c_str(), 1);
}

}  // namespace
