#include "host/linux/drive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "host/linux/code_pages.h"
#include "host/linux/dos_errors.h"
#include "host/linux/staging.h"

namespace fs = std::filesystem;

namespace {

constexpr int MOST_LINKS = 40;  // as many as Linux follows in one path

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

// Empty parts are no names; "." and ".." are refused so that a path never leaves drive C:, and
// the host's staging names so that no DOS request reaches a file half written.
bool IsPlainName(const std::string& part) {
  return !part.empty() && part != "." && part != ".." && !IsStagingName(part);
}

// The name on disk in the directory: the exact one first, else the first equal but for case.
std::optional<std::string> NameOnDisk(const fs::path& directory,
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

// A link on the way or at the name points out of drive C:: refused as a file DOS may not touch.
Location LeadsOut() {
  Location location;
  location.error = DosError(EACCES, DosRequest::NAME);
  return location;
}

// Where a path leads, links followed; a name not there yet leads into its directory's real
// place. Nothing when links loop or a directory on the way is missing.
std::optional<fs::path> RealPath(fs::path path) {
  for (int links = 0; links <= MOST_LINKS; ++links) {
    std::error_code error;
    if (fs::exists(path, error)) {
      fs::path real = fs::canonical(path, error);
      if (error) return std::nullopt;
      return real;
    }
    if (!fs::is_symlink(path, error)) {
      const fs::path directory = fs::canonical(path.parent_path(), error);
      if (error) return std::nullopt;
      return directory / path.filename();
    }
    const fs::path target = fs::read_symlink(path, error);
    if (error) return std::nullopt;
    path = path.parent_path() / target;  // an absolute target replaces the whole path
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> NamesIn(const fs::path& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    std::string name = entry->path().filename().string();
    if (!IsStagingName(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

Drive::Drive(fs::path root) : root_(std::move(root)) {
  std::error_code error;
  real_root_ = fs::canonical(root_, error);
  if (error) real_root_ = root_.lexically_normal();
}

std::optional<fs::path> Drive::Inside(const fs::path& path) const {
  std::optional<fs::path> real = RealPath(path);
  if (!real) return std::nullopt;
  const auto within =
      std::mismatch(real_root_.begin(), real_root_.end(), real->begin(), real->end()).first;
  if (within != real_root_.end()) return std::nullopt;
  return real;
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
    if (!fs::is_directory(location.directory, error)) {
      return Unreachable(ENOTDIR);
    }
    if (!Inside(location.directory)) return LeadsOut();
  }
  const std::string wanted = OemToUtf8(parts->back());
  const std::optional<std::string> name = NameOnDisk(location.directory, wanted);
  location.name = name.value_or(wanted);
  location.exists = name.has_value();
  if (location.exists) {
    const std::optional<fs::path> real = Inside(location.Path());
    if (!real) return LeadsOut();
    location.real = *real;
  }
  return location;
}
