// The host's command line, read before the task starts: an option for each setting, --help and
// --version. The program itself never sees it.
#pragma once
#include <map>
#include <string>

#include "host/linux/settings.h"

struct CommandLine {
  enum class Action { run, help, version, refuse };
  Action action = Action::run;
  std::map<std::string, std::string> settings;  // each option's value, by its variable's name
  std::string refusal;  // for refuse: what is wrong, one line without the "tolverin: " lead
};

// Reads the options by getopt_long's rules (--opt=value, --opt value, a unique prefix, "--"
// ending them); the first --help or --version met is the action. argv may be permuted.
CommandLine ReadCommandLine(int argc, char** argv);

// Each setting named as the user gave it: its option when the command line set it (--drive),
// else its variable.
SettingNamer NamedAsGiven(const CommandLine& line);

// The settings with the command line's values over the environment's.
Environment OverEnvironment(const CommandLine& line, Environment environment);

std::string HelpText();     // for standard output
std::string UsageText();    // for standard error, after the refusal
std::string VersionText();  // the name and version, the program's title and the host
