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
constexpr const char* PARTITION_SETTING = "TOLVERIN_PARTITION";

// A variable's value, or nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// The environment of this process.
Environment ProcessEnvironment();

struct Settings {
  std::filesystem::path drive_c;               // the directory, image, device or nbd:// URI
  bool drive_c_is_image = false;               // drive_c names an image, a device or a URI
  std::optional<unsigned> partition;           // the image's primary partition that is drive C:
  uint32_t version = 0;                        // what GetVersion reports
  std::optional<std::vector<int16_t>> answers; // what each box gives, in order; unset: on screen
  std::optional<std::string> transcript;       // where boxes and restarts are recorded
  std::optional<std::string> restart_command;  // what a restart runs; none: restarts are refused
};

// The settings, or why the host refuses to start: one line, without the "tolverin: " lead.
struct SettingsRead {
  Settings settings;
  std::string refusal;
};

SettingsRead ReadSettings(const Environment& environment);
