// Drive C: as a Linux directory: DOS paths become Linux paths, and each name is found in its
// directory without regard to ASCII case, as DOS finds it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Where a DOS path leads.
struct Location {
  uint16_t error = 0;               // a DOS error when the directory holding the name is not there
  std::filesystem::path directory;  // the Linux directory that holds the name
  std::string name;                 // the name on disk, or as the program gave it when missing
  bool exists = false;

  std::filesystem::path Path() const { return directory / name; }
};

class Drive {
 public:
  explicit Drive(std::filesystem::path root) : root_(std::move(root)) {}

  // "c:\DIR\NAME", "C:\NAME", "\NAME" or "NAME" (C:'s current directory is its root), its
  // bytes in code page 437.
  Location Find(const char* dos_path) const;

 private:
  std::filesystem::path root_;
};

// The names in a directory, sorted so that the same one is found first each time.
std::vector<std::string> NamesIn(const std::filesystem::path& directory);
