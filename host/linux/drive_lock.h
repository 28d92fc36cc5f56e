// One task at a time on a drive C:: an exclusive lock on the drive's directory itself, taken at
// start and held until the task ends, however it ends (the kernel lets go of a dead process's).
#pragma once
#include <filesystem>

class DriveLock {
 public:
  DriveLock() = default;
  DriveLock(const DriveLock&) = delete;
  DriveLock& operator=(const DriveLock&) = delete;
  ~DriveLock();

  // 0, EWOULDBLOCK when another task holds the drive, or the errno of a lock that cannot be had.
  int Take(const std::filesystem::path& drive_c);

 private:
  int fd_ = -1;
};
