#include "host/linux/find_first.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>

#include "host/dos.h"
#include "host/linux/code_pages.h"
#include "host/linux/dos_attributes.h"
#include "host/linux/dos_errors.h"

namespace {

constexpr size_t NAME_LENGTH = 12;  // "FILENAME.EXT"
constexpr int FIRST_DOS_YEAR = 1980, LAST_DOS_YEAR = 2107;

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != name.npos; }

bool Glob(std::string_view name, std::string_view pattern) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') {
    return Glob(name, pattern.substr(1)) || (!name.empty() && Glob(name.substr(1), pattern));
  }
  if (pattern[0] == '?') {
    // Past the end of a name or an extension, ? matches nothing, as on DOS.
    if (name.empty() || name[0] == '.') return Glob(name, pattern.substr(1));
    return Glob(name.substr(1), pattern.substr(1));
  }
  return !name.empty() && SameIgnoringAsciiCase(name.substr(0, 1), pattern.substr(0, 1)) &&
         Glob(name.substr(1), pattern.substr(1));
}

// Mask rules: hidden and system files, and directories, only when the mask asks for them.
bool Selected(uint16_t attributes, uint16_t mask) {
  const uint16_t asked = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY;
  return (attributes & asked & ~mask) == 0;
}

// DOS packs a time as hour:5 minute:6 seconds/2:5, a date as (year-1980):7 month:4 day:5.
uint16_t PackTimeOfDay(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

uint16_t PackDate(int year, int month, int day) {
  return static_cast<uint16_t>((year - FIRST_DOS_YEAR) << 9 | month << 5 | day);
}

// A time DOS cannot hold becomes the first or last one it can.
void PackTime(time_t when, uint16_t& time, uint16_t& date) {
  struct tm local {};
  localtime_r(&when, &local);
  const int year = local.tm_year + 1900;
  if (year < FIRST_DOS_YEAR) {
    time = PackTimeOfDay(0, 0, 0);
    date = PackDate(FIRST_DOS_YEAR, 1, 1);
  } else if (year > LAST_DOS_YEAR) {
    time = PackTimeOfDay(23, 59, 58);
    date = PackDate(LAST_DOS_YEAR, 12, 31);
  } else {
    time = PackTimeOfDay(local.tm_hour, local.tm_min, local.tm_sec);
    date = PackDate(year, local.tm_mon + 1, local.tm_mday);
  }
}

void Fill(FoundFile& found, const std::string& name, uint16_t attributes,
          const struct stat& status) {
  found = {};
  found.attributes = static_cast<uint8_t>(attributes);
  PackTime(status.st_mtime, found.time, found.date);
  if (!S_ISDIR(status.st_mode)) {
    found.size = static_cast<uint32_t>(std::min<off_t>(status.st_size, UINT32_MAX));
  }
  const std::string dos_name = AsciiUpper(Utf8ToOem(name).substr(0, NAME_LENGTH));
  dos_name.copy(found.name, NAME_LENGTH);
}

// Fills the record when the file is there and the mask selects it.
bool Describe(const Location& at, const std::string& name, uint16_t mask, FoundFile& found) {
  uint16_t attributes;
  struct stat status;
  if (ReadDosAttributes(at.directory / name, attributes, &status) != 0) return false;
  if (!Selected(attributes, mask)) return false;
  Fill(found, name, attributes, status);
  return true;
}

}  // namespace

bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  // "NAME.*" matches a name without a dot too, as "*.*" matches every file.
  if (pattern.ends_with(".*") && name.find('.') == name.npos &&
      Glob(name, pattern.substr(0, pattern.size() - 2))) {
    return true;
  }
  return Glob(name, pattern);
}

uint16_t FindFirstFile(const Drive& drive, const char* path, uint16_t mask, FoundFile* found) {
  const Location at = drive.Find(path);
  if (at.error) return at.error;
  if (!HasWildcard(at.name)) {
    if (at.exists && Describe(at, at.name, mask, *found)) return 0;
    return DosError(ENOENT, DosRequest::NAME);
  }
  const std::string pattern = Utf8ToOem(at.name);
  for (const std::string& name : NamesIn(at.directory)) {
    // A link that leads out of drive C: is no file of it.
    if (MatchesDosPattern(Utf8ToOem(name), pattern) && drive.Inside(at.directory / name) &&
        Describe(at, name, mask, *found)) {
      return 0;
    }
  }
  return DOS_NO_MORE_FILES;
}
