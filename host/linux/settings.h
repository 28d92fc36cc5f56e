// The host's settings, read once from the environment and the command line when it is made.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/boxes/choose_boxes.h"
#include "host/image/disk_format.h"

constexpr const char* DRIVE_C_SETTING = "TOLVERIN_DRIVE_C";
constexpr const char* WINVER_SETTING = "TOLVERIN_WINVER";
constexpr const char* ANSWERS_SETTING = "TOLVERIN_ANSWERS";
constexpr const char* UI_SETTING = "TOLVERIN_UI";
constexpr const char* TRANSCRIPT_SETTING = "TOLVERIN_TRANSCRIPT";
constexpr const char* RESTART_COMMAND_SETTING = "TOLVERIN_RESTART_COMMAND";
constexpr const char* PARTITION_SETTING = "TOLVERIN_PARTITION";
constexpr const char* FORMAT_SETTING = "TOLVERIN_FORMAT";
constexpr const char* RESTART_TIME_LIMIT_SETTING = "TOLVERIN_RESTART_TIME_LIMIT";
constexpr const char* STATUS_SETTING = "TOLVERIN_STATUS";
constexpr const char* QUIET_SETTING = "TOLVERIN_QUIET";
constexpr const char* CHOOSE_DRIVE_SETTING = "TOLVERIN_CHOOSE_DRIVE";

constexpr unsigned DEFAULT_RESTART_TIME_LIMIT_S = 60;
constexpr unsigned LONGEST_RESTART_TIME_LIMIT_S = 86400;  // a day

// Whether an option is given a value: --NAME=VALUE (or --NAME VALUE), --NAME[=VALUE], or
// --NAME alone.
enum class OptionValue { required, optional, none };

// The command-line option of a setting: --NAME=VALUE or --NAME VALUE sets the variable for this
// run, over the environment.
struct SettingOption {
  const char* name;      // the long option, without its "--"
  const char* setting;   // the variable it stands for
  const char* argument;  // what its value is, as --help shows it
  const char* meaning;   // its line in --help
  // The words its value may be, as the shell completes them (", " between them); none for a
  // value of the user's own. A LIST takes them separated by commas.
  const char* values = nullptr;
  OptionValue value = OptionValue::required;
  const char* bare = nullptr;  // the value the option sets when it is given none
  char letter = 0;             // its short form, -LETTER, if it has one
};

// Every setting's option; a new setting's option is one line here.
constexpr SettingOption SETTING_OPTIONS[] = {
    {"drive", DRIVE_C_SETTING, "PATH",
     "drive C:: a directory (default: .), a disk image, a device or an nbd:// URI"},
    {"partition", PARTITION_SETTING, "N", "the image's primary partition that is drive C: (1-4)",
     "1, 2, 3, 4"},
    {"format", FORMAT_SETTING, "FORMAT",
     "the image file's format (default: by its extension): raw, qcow2, vmdk, ...",
     DISK_FORMAT_WORDS},
    {"winver", WINVER_SETTING, "VERSION",
     "the Windows version: auto (default: the drive's side), 3.95, 3.10, 0x5F03, ...",
     "auto, 3.95, 3.10, 4.00"},
    {"answers", ANSWERS_SETTING, "LIST", "answer the boxes in turn: yes, no, cancel, ok, none",
     "yes, no, cancel, ok, none"},
    {"ui", UI_SETTING, "WAY", "how boxes are shown: auto, window, terminal, script",
     "auto, window, terminal, script"},
    {"transcript", TRANSCRIPT_SETTING, "FILE", "append every box and restart to FILE"},
    {"restart-command", RESTART_COMMAND_SETTING, "COMMAND", "what a restart runs (/bin/sh -c)"},
    {"restart-time-limit", RESTART_TIME_LIMIT_SETTING, "SECONDS",
     "how long a restart command may run (default: 60)"},
    {"status", STATUS_SETTING, "FORM",
     "tell what the next start brings, changing nothing: text (default) or json",
     "text, json", OptionValue::optional, "text"},
    {"quiet", QUIET_SETTING, "", "leave out the line each scripted box gives on standard error",
     nullptr, OptionValue::none, "1", 'q'},
    {"choose-drive", CHOOSE_DRIVE_SETTING, "",
     "no drive C: set: ask for one in a window; one argument may name it", nullptr,
     OptionValue::none, "1"},
};

// How the status query prints what it found.
enum class StatusForm { text, json };

// A variable's value, or nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// The environment of this process.
Environment ProcessEnvironment();

struct Settings {
  std::filesystem::path drive_c;               // the directory, image, device or nbd:// URI
  bool drive_c_is_image = false;               // drive_c names an image, a device or a URI
  std::optional<unsigned> partition;           // the image's primary partition that is drive C:
  std::string format;                          // the image file's format; empty: its extension
  uint32_t version = 0;                        // what GetVersion reports
  bool version_auto = false;                   // the drive's side answers it, once it is open
  std::optional<std::vector<int16_t>> answers; // what each box gives, in order; unset: on screen
  UiSetting ui = UiSetting::automatic;         // how the boxes are shown
  std::optional<std::string> transcript;       // where boxes and restarts are recorded
  std::optional<std::string> restart_command;  // what a restart runs; none: restarts are refused
  unsigned restart_time_limit_s = DEFAULT_RESTART_TIME_LIMIT_S;  // then the restart is refused
  std::optional<StatusForm> status;            // set: tell what the next start brings, no task
  bool quiet = false;                          // scripted boxes give no line on standard error
};

// The settings, or why the host refuses to start: one line, without the "tolverin: " lead.
struct SettingsRead {
  Settings settings;
  std::string refusal;
};

// How a refusal names a setting: by its variable, or as the user gave it (--drive).
using SettingNamer = std::function<std::string(const char* setting)>;

// Each setting by its variable.
std::string VariableName(const char* setting);

// A value that is only blanks (spaces, tabs, newlines) is read as an empty one: white space
// alone names nothing.
SettingsRead ReadSettings(const Environment& environment, const SettingNamer& named = VariableName);

// A GetVersion value as the user names it: "3.95", major and two-digit minor.
std::string WindowsVersionText(uint32_t version);
