#include "host/linux/staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/linux/disk_sync.h"

namespace fs = std::filesystem;

namespace {

// The staging name for a target: its name, the task and a count, so that no two are the same.
fs::path StagingPath(const fs::path& target) {
  static unsigned staged = 0;
  return target.parent_path() / (std::string(STAGING_PREFIX) + target.filename().string() + "-" +
                                 std::to_string(getpid()) + "-" + std::to_string(++staged));
}

}  // namespace

bool IsStagingName(std::string_view name) { return name.starts_with(STAGING_PREFIX); }

int CreateStaging(const fs::path& target, Staging& staging) {
  struct stat old;
  if (stat(target.c_str(), &old) < 0) return -1;
  staging = {StagingPath(target), target};
  // A file of that name can only be a dead task's whose number was ours: this task holds the
  // drive.
  unlink(staging.path.c_str());
  const int fd = open(staging.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // An owner the host may not give stays the task's own.
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
  }
  if (fchmod(fd, old.st_mode & 07777) != 0) {
    const int error = errno;
    close(fd);
    Discard(staging);
    errno = error;
    return -1;
  }
  return fd;
}

int PutInPlace(const Staging& staging) {
  if (rename(staging.path.c_str(), staging.target.c_str()) != 0) {
    const int error = errno;
    Discard(staging);
    return error;
  }
  return SyncDirectory(staging.target.parent_path());
}

void Discard(const Staging& staging) { unlink(staging.path.c_str()); }

void RemoveLeftStaging(const fs::path& directory) {
  std::error_code error;
  for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code ignored;
    if (IsStagingName(entry->path().filename().string()) && entry->is_regular_file(ignored) &&
        !entry->is_symlink(ignored)) {
      fs::remove(entry->path(), ignored);
    }
  }
}
