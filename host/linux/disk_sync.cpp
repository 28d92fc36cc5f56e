/*
 * Flushes files and directories to disk with fsync, reporting failures as errno values.
 */
#include "host/linux/disk_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int SyncFile(int fd) {
  if (fsync(fd) == 0) return 0;
  return errno == EINVAL || errno == EROFS ? 0 : errno;  // nothing there can be synced
}

int SyncDirectory(const std::filesystem::path& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // The error is held as a value before close, which may change errno.
  const int error = SyncFile(fd);
  close(fd);
  return error;
}
