// A directory opened as drive C: for the DOS file services under test.
#pragma once
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "host/directory/directory_drive.h"

inline std::unique_ptr<DirectoryDrive> DirectoryDriveAt(const std::filesystem::path& root) {
  std::unique_ptr<DirectoryDrive> drive;
  if (DirectoryDrive::Open(root, &drive) != 0) throw std::runtime_error("open " + root.string());
  return drive;
}
