// The host's settings, read once from the environment when it is made.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

constexpr const char* DRIVE_C_SETTING = "TOLVERIN_DRIVE_C";
constexpr const char* WINVER_SETTING = "TOLVERIN_WINVER";
constexpr const char* ANSWERS_SETTING = "TOLVERIN_ANSWERS";
constexpr const char* TRANSCRIPT_SETTING = "TOLVERIN_TRANSCRIPT";
constexpr const char* RESTART_COMMAND_SETTING = "TOLVERIN_RESTART_COMMAND";
constexpr const char* RESTART_TIME_LIMIT_SETTING = "TOLVERIN_RESTART_TIME_LIMIT";

constexpr unsigned DEFAULT_RESTART_TIME_LIMIT_S = 60;
constexpr unsigned LONGEST_RESTART_TIME_LIMIT_S = 86400;  // a day

// A variable's value, or nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// The environment of this process.
Environment ProcessEnvironment();

// The same variables, a value that is only blanks (spaces, tabs, newlines) read as an empty
// one: white space alone names nothing.
Environment BlanksEmptied(const Environment& environment);

struct Settings {
  std::filesystem::path drive_c;               // the directory that plays drive C:
  uint32_t version = 0;                        // what GetVersion reports
  std::optional<std::vector<int16_t>> answers; // what each box gives, in order; unset: on screen
  std::optional<std::string> transcript;       // where boxes and restarts are recorded
  std::optional<std::string> restart_command;  // what a restart runs; none: restarts are refused
  unsigned restart_time_limit_s = DEFAULT_RESTART_TIME_LIMIT_S;  // then the restart is refused
};

// The settings, or why the host refuses to start: one line, without the "tolverin: " lead.
struct SettingsRead {
  Settings settings;
  std::string refusal;
};

// Read through BlanksEmptied.
SettingsRead ReadSettings(const Environment& environment);
