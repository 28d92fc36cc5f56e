#include "host/linux/drive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "host/linux/code_pages.h"
#include "host/linux/dos_errors.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The parts of a path after its drive, or nothing when it is on another drive.
std::optional<std::vector<std::string>> PartsOnDriveC(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    if (path[0] != 'c' && path[0] != 'C') return std::nullopt;
    path.remove_prefix(2);
  }
  if (!path.empty() && IsSeparator(path[0])) path.remove_prefix(1);
  std::vector<std::string> parts(1);
  for (char c : path) {
    if (IsSeparator(c)) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// Empty parts are no names; "." and ".." are refused so that a path never leaves drive C:.
bool IsPlainName(const std::string& part) { return !part.empty() && part != "." && part != ".."; }

// The name on disk in the directory: the exact one first, else the first equal but for case.
std::optional<std::string> NameOnDisk(const std::filesystem::path& directory,
                                      const std::string& name) {
  struct stat status;
  if (lstat((directory / name).c_str(), &status) == 0) return name;
  for (const std::string& entry : NamesIn(directory)) {
    if (SameIgnoringAsciiCase(entry, name)) return entry;
  }
  return std::nullopt;
}

// No directory to hold the name: another drive, a bad part, or a directory missing on the way.
Location Unreachable(int error) {
  Location location;
  location.error = DosError(error, DosRequest::ON_THE_WAY);
  return location;
}

}  // namespace

std::vector<std::string> NamesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Location Drive::Find(const char* dos_path) const {
  if (!dos_path) return Unreachable(ENOENT);
  const std::optional<std::vector<std::string>> parts = PartsOnDriveC(dos_path);
  if (!parts || !std::all_of(parts->begin(), parts->end(), IsPlainName)) return Unreachable(ENOENT);
  Location location;
  location.directory = root_;
  for (size_t i = 0; i + 1 < parts->size(); ++i) {
    const std::optional<std::string> name = NameOnDisk(location.directory, OemToUtf8((*parts)[i]));
    if (!name) return Unreachable(ENOENT);
    location.directory /= *name;
    std::error_code error;
    if (!std::filesystem::is_directory(location.directory, error)) {
      return Unreachable(ENOTDIR);
    }
  }
  const std::string wanted = OemToUtf8(parts->back());
  const std::optional<std::string> name = NameOnDisk(location.directory, wanted);
  location.name = name.value_or(wanted);
  location.exists = name.has_value();
  return location;
}
