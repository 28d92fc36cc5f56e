// Drive C: as a Linux directory: DOS paths become Linux paths, and each name is found in its
// directory without regard to ASCII case, as DOS finds it. No path leads out of the directory:
// a symbolic link that points outside it is refused; the directory itself may be a link.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where a DOS path leads.
struct Location {
  uint16_t error = 0;  // a DOS error: no directory holds the name, or the path leads out of C:
  std::filesystem::path directory;  // the Linux directory that holds the name
  std::string name;                 // the name on disk, or as the program gave it when missing
  bool exists = false;
  std::filesystem::path real;       // where an existing name leads, links followed

  std::filesystem::path Path() const { return directory / name; }
};

class Drive {
 public:
  explicit Drive(std::filesystem::path root);

  // "c:\DIR\NAME", "C:\NAME", "\NAME" or "NAME" (C:'s current directory is its root), its
  // bytes in code page 437.
  Location Find(const char* dos_path) const;

  // Where a path in the drive's directory leads, links followed, when that is inside the drive;
  // nothing when it leads out of it or nowhere that can be named (a loop of links, say).
  std::optional<std::filesystem::path> Inside(const std::filesystem::path& path) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path real_root_;  // root_ with its links followed
};

// The names in a directory, sorted so that the same one is found first each time.
std::vector<std::string> NamesIn(const std::filesystem::path& directory);
