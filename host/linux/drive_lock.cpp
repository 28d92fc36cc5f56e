#include "host/linux/drive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

DriveLock::~DriveLock() {
  if (fd_ >= 0) close(fd_);
}

int DriveLock::Take(const std::filesystem::path& drive_c) {
  // The descriptor is closed on exec, so that a restart command does not hold the drive.
  const int fd = open(drive_c.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int result;
  while ((result = flock(fd, LOCK_EX | LOCK_NB)) < 0 && errno == EINTR) {
  }
  if (result < 0) {
    const int error = errno;
    close(fd);
    return error;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  return 0;
}
