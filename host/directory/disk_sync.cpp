#include "host/directory/disk_sync.h"

#include <unistd.h>

#include <cerrno>

int SyncFile(int fd) {
  if (fsync(fd) == 0) return 0;
  return errno == EINVAL || errno == EROFS ? 0 : errno;  // nothing there can be synced
}
