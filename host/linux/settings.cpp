#include "host/linux/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/image/disk_format.h"
#include "host/image/nbd_blocks.h"
#include "host/image/open_image.h"
#include "host/drive/code_pages.h"
#include "host/json_text.h"
#include "host/linux/scripted_boxes.h"
#include "host/win16.h"
#include "switch/texts.h"

namespace {

// The drive's side answers the version: Windows 95's, or the earlier MS-DOS's Windows 3.x.
constexpr const char* AUTO_WINVER = "auto";
constexpr uint32_t AUTO_WINVER_BEFORE_OPEN = 0x5F03;  // 3.95, until the drive has answered

bool IsDecimal(std::string_view text) {
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return !text.empty();
}

bool IsHex(std::string_view text) {
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return !text.empty();
}

// "M.mm": the major number in the low byte, the two-digit minor one above it.
std::optional<uint32_t> ParseDecimalVersion(std::string_view text) {
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view major = text.substr(0, dot), minor = text.substr(dot + 1);
  if (major.size() > 3 || minor.size() != 2 || !IsDecimal(major) || !IsDecimal(minor)) {
    return std::nullopt;
  }
  const unsigned major_number = std::stoul(std::string(major));
  if (major_number > 255) return std::nullopt;
  return major_number | std::stoul(std::string(minor)) << 8;
}

// "0x5F03": the value as it stands, one to eight hex digits.
std::optional<uint32_t> ParseHexVersion(std::string_view text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  const std::string_view digits = text.substr(2);
  if (digits.size() > 8 || !IsHex(digits)) return std::nullopt;
  return std::stoul(std::string(digits), nullptr, 16);
}

std::string ReadVersion(const std::string& name, const std::string& text, uint32_t& version,
                        bool& automatic) {
  if (SameIgnoringAsciiCase(text, AUTO_WINVER)) {
    automatic = true;
    version = AUTO_WINVER_BEFORE_OPEN;
    return "";
  }
  std::optional<uint32_t> parsed = ParseHexVersion(text);
  if (!parsed) parsed = ParseDecimalVersion(text);
  if (!parsed) {
    return name + ": cannot read " + JsonQuoted(text) +
           ": give auto, major.minor such as 3.95 or a hex value such as 0x5F03";
  }
  version = *parsed;
  if ((version & 0xFF) >= LOWEST_WINDOWS_MAJOR) return "";
  return name + ": " + JsonQuoted(text) + " is Windows " +
         WindowsVersionText(version) + ": Windows 3.0 or later is needed";
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string ReadAnswers(const std::string& name, const std::optional<std::string>& setting,
                        std::optional<std::vector<int16_t>>& script) {
  if (!setting) return "";  // the boxes are answered on screen
  std::vector<int16_t>& answers = script.emplace();
  const std::string_view text = *setting;
  if (Trimmed(text).empty()) return "";
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    const std::string_view word = Trimmed(text.substr(start, comma - start));
    const std::optional<int16_t> answer = AnswerForWord(word);
    if (!answer) {
      return name + ": cannot read " + JsonQuoted(word) +
             ": give yes, no, cancel, ok or none for each box, separated by commas";
    }
    answers.push_back(*answer);
    if (comma == std::string_view::npos) return "";
    start = comma + 1;
  }
}

std::string ReadTimeLimit(const std::string& name, const std::optional<std::string>& text,
                          unsigned& seconds) {
  if (!text || text->empty()) return "";
  // The value counts, not how it is written: leading zeros are allowed, and what is left of
  // the digits is short enough to read without overflow before it is compared.
  const std::string_view digits =
      std::string_view(*text).substr(std::min(text->find_first_not_of('0'), text->size()));
  if (IsDecimal(*text) && digits.size() <= std::to_string(LONGEST_RESTART_TIME_LIMIT_S).size()) {
    const unsigned value =
        digits.empty() ? 0 : static_cast<unsigned>(std::stoul(std::string(digits)));
    if (value >= 1 && value <= LONGEST_RESTART_TIME_LIMIT_S) {
      seconds = value;
      return "";
    }
  }
  return name + ": cannot read " + JsonQuoted(*text) +
         ": give a whole number of seconds from 1 to " +
         std::to_string(LONGEST_RESTART_TIME_LIMIT_S);
}

// Why a path that is no directory cannot be drive C: at all, or empty when it may be an image:
// it is missing, out of reach, or the boot file itself.
std::string NoDriveHere(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "does not exist";
    return std::string("cannot be reached: ") + std::strerror(errno);
  }
  const std::string name = std::filesystem::path(path).filename().string();
  for (const char* boot : {MsdosSysPath, MsdosW40Path}) {
    if (S_ISREG(status.st_mode) && SameIgnoringAsciiCase(name, std::string_view(boot).substr(3))) {
      return "is the boot file itself: name the directory that holds it";
    }
  }
  return "";
}

// A path that begins with ~ was not expanded: the shell expands it only at a word's start.
std::string TildeAdvice(const std::string& name, const std::string& path) {
  if (!path.starts_with("~")) return "";
  if (name.starts_with("--")) {
    return ": the shell does not expand ~ after \"=\": write " + name + " " + path;
  }
  return ": the shell did not expand ~: give the whole path";
}

// A directory, or an image: a disk image file, a block device or an NBD URI, kept as written.
std::string ReadDriveC(const std::string& name, const std::optional<std::string>& text,
                       Settings& settings) {
  if (text && text->empty()) {
    return name + " is empty: " + (name.starts_with("--") ? "leave it out" : "unset it") +
           " for the current directory, or name drive C:'s directory or image";
  }
  const std::string setting = text.value_or(".");
  std::error_code error;
  // A directory first, which is never an image: the usual drive C: costs one stat.
  if (!IsNbdUri(setting)) {
    settings.drive_c = std::filesystem::absolute(setting, error);
    if (!error && std::filesystem::is_directory(settings.drive_c, error)) return "";
    if (const std::string why = NoDriveHere(setting); !why.empty()) {
      return name + ": " + JsonQuoted(setting) + " " + why + TildeAdvice(name, setting);
    }
  }
  if (NamesImage(setting)) {
    settings.drive_c_is_image = true;
    settings.drive_c = IsNbdUri(setting) ? std::filesystem::path(setting)
                                         : std::filesystem::absolute(setting);
    return "";
  }
  return name + ": " + JsonQuoted(setting) +
         " is not a directory, a disk image, a block device or an nbd:// URI";
}

// The number of a primary partition, 1 to 4; only an image has partitions.
std::string ReadPartition(const SettingNamer& named, const std::optional<std::string>& text,
                          Settings& settings) {
  if (!text) return "";
  if (*text != "1" && *text != "2" && *text != "3" && *text != "4") {
    return named(PARTITION_SETTING) + ": cannot read " + JsonQuoted(*text) +
           ": give the number of a primary partition, 1 to 4";
  }
  if (!settings.drive_c_is_image) {
    return named(PARTITION_SETTING) + ": drive C: is a directory, which has no partitions";
  }
  settings.partition = static_cast<unsigned>(std::stoul(*text));
  return "";
}

// The disk format of an image file, as qemu-img names it; only an image has one.
std::string ReadFormat(const SettingNamer& named, const std::optional<std::string>& text,
                       Settings& settings) {
  if (!text) return "";
  if (!IsDiskFormatWord(*text)) {
    return named(FORMAT_SETTING) + ": cannot read " + JsonQuoted(*text) + ": give one of " +
           DISK_FORMAT_WORDS;
  }
  if (!settings.drive_c_is_image) {
    return named(FORMAT_SETTING) + ": drive C: is a directory, which has no disk format";
  }
  settings.format = *text;
  return "";
}

std::string ReadUi(const SettingNamer& named, const std::optional<std::string>& text,
                   bool scripted, UiSetting& ui) {
  const std::optional<UiSetting> setting = ParseUiSetting(text);
  if (!setting) {
    return named(UI_SETTING) + ": " + JsonQuoted(*text) +
           " names no way of showing boxes: give auto, window, terminal or script";
  }
  ui = *setting;
  if (ui != UiSetting::script || scripted) return "";
  return named(UI_SETTING) + "=script needs " + named(ANSWERS_SETTING) +
         ", the answer of each box";
}

std::string ReadStatus(const std::string& name, const std::optional<std::string>& text,
                       std::optional<StatusForm>& status) {
  if (!text || text->empty()) return "";  // a switch, as usual
  if (SameIgnoringAsciiCase(*text, "text")) {
    status = StatusForm::text;
  } else if (SameIgnoringAsciiCase(*text, "json")) {
    status = StatusForm::json;
  } else {
    return name + ": cannot read " + JsonQuoted(*text) +
           ": give text or json, or leave it unset for a switch";
  }
  return "";
}

std::string ReadQuiet(const std::string& name, const std::optional<std::string>& text,
                      bool& quiet) {
  if (!text || text->empty() || *text == "0") return "";
  if (*text == "1") {
    quiet = true;
    return "";
  }
  return name + ": cannot read " + JsonQuoted(*text) +
         ": give 1 to leave out the scripted boxes' lines, or 0";
}

// The same variables, a value that is only blanks made empty.
Environment BlanksEmptied(const Environment& environment) {
  return [environment](const char* name) -> std::optional<std::string> {
    std::optional<std::string> value = environment(name);
    if (value && value->find_first_not_of(" \t\r\n\v\f") == std::string::npos) value->clear();
    return value;
  };
}

}  // namespace

Environment ProcessEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return value;
  };
}

std::string WindowsVersionText(uint32_t version) {
  const unsigned major = version & 0xFF, minor = (version >> 8) & 0xFF;
  return std::to_string(major) + "." + (minor < 10 ? "0" : "") + std::to_string(minor);
}

std::string VariableName(const char* setting) { return setting; }

SettingsRead ReadSettings(const Environment& given, const SettingNamer& named) {
  const Environment environment = BlanksEmptied(given);
  SettingsRead read;
  Settings& settings = read.settings;
  // The first setting that cannot be read is the one the user hears about.
  const std::function<std::string()> readers[] = {
      [&] { return ReadDriveC(named(DRIVE_C_SETTING), environment(DRIVE_C_SETTING), settings); },
      [&] { return ReadPartition(named, environment(PARTITION_SETTING), settings); },
      [&] { return ReadFormat(named, environment(FORMAT_SETTING), settings); },
      [&] {
        return ReadVersion(named(WINVER_SETTING), environment(WINVER_SETTING).value_or(AUTO_WINVER),
                           settings.version, settings.version_auto);
      },
      [&] {
        return ReadAnswers(named(ANSWERS_SETTING), environment(ANSWERS_SETTING), settings.answers);
      },
      [&] {
        return ReadUi(named, environment(UI_SETTING), settings.answers.has_value(), settings.ui);
      },
      [&] {
        return ReadTimeLimit(named(RESTART_TIME_LIMIT_SETTING),
                             environment(RESTART_TIME_LIMIT_SETTING),
                             settings.restart_time_limit_s);
      },
      [&] {
        return ReadStatus(named(STATUS_SETTING), environment(STATUS_SETTING), settings.status);
      },
      [&] { return ReadQuiet(named(QUIET_SETTING), environment(QUIET_SETTING), settings.quiet); },
  };
  for (const auto& reader : readers) {
    read.refusal = reader();
    if (!read.refusal.empty()) break;
  }
  // An empty transcript or command names nothing: no transcript is kept, restarts are refused.
  settings.transcript = environment(TRANSCRIPT_SETTING);
  if (settings.transcript && settings.transcript->empty()) settings.transcript.reset();
  settings.restart_command = environment(RESTART_COMMAND_SETTING);
  if (settings.restart_command && settings.restart_command->empty()) {
    settings.restart_command.reset();
  }
  return read;
}
