#include "host/dos_files/find_first.h"

#include <algorithm>
#include <string>

#include "host/dos.h"
#include "host/drive/code_pages.h"
#include "host/drive/dos_time.h"

namespace {

constexpr size_t NAME_LENGTH = 12;  // "FILENAME.EXT"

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

}  // namespace

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != name.npos; }

bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  // "NAME.*" matches a name without a dot too, as "*.*" matches every file.
  if (pattern.ends_with(".*") && name.find('.') == name.npos &&
      Glob(name, pattern.substr(0, pattern.size() - 2))) {
    return true;
  }
  return Glob(name, pattern);
}

bool SelectedByMask(uint16_t attributes, uint16_t mask) {
  const uint16_t asked = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY;
  return (attributes & asked & ~mask) == 0;
}

void DescribeFound(const DriveEntry& entry, FoundFile* found) {
  *found = {};
  found->attributes = static_cast<uint8_t>(entry.attributes);
  found->time = entry.time;
  found->date = entry.date;
  // Only here is a Linux time formed, so that a task that never reports one loads no time zone.
  if (entry.unix_time) PackDosTime(*entry.unix_time, &found->time, &found->date);
  found->size = entry.size;
  const std::string dos_name = AsciiUpper(entry.name.substr(0, NAME_LENGTH));
  dos_name.copy(found->name, NAME_LENGTH);
}
