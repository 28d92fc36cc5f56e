#include "host/image/image_lock.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

bool SameFile(const struct stat& a, dev_t device, ino_t inode) {
  return a.st_dev == device && a.st_ino == inode;
}

// The loop device the image is attached to, if any.
std::string LoopDevice(const struct stat& image, const fs::path& path) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  for (fs::directory_iterator entry("/sys/block", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!name.starts_with("loop")) continue;
    std::string backing;
    std::getline(std::ifstream(entry->path() / "loop" / "backing_file"), backing);
    // A loop device with nothing attached yields no line. Skipping it also keeps an empty real,
    // left when canonical fails, from matching.
    if (backing.empty()) continue;
    if (backing == real.string()) return "/dev/" + name;
    // The name may have moved since it was attached; the device knows the file itself.
    const int fd = open(("/dev/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct loop_info64 info {};
    const bool same = ioctl(fd, LOOP_GET_STATUS64, &info) == 0 &&
                      SameFile(image, static_cast<dev_t>(info.lo_device),
                               static_cast<ino_t>(info.lo_inode));
    close(fd);
    if (same) return "/dev/" + name;
  }
  return "";
}

// The first other process with the image open, as "NAME, process PID".
std::string ProcessWithFile(const struct stat& image) {
  std::error_code error;
  const std::string self = std::to_string(getpid());
  for (fs::directory_iterator process("/proc", error), end; !error && process != end;
       process.increment(error)) {
    const std::string pid = process->path().filename().string();
    // Only the all-digit names are processes, and this one is passed over because it has the image
    // open itself.
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    // Kept apart from the outer error, so a process that ends or hides its descriptors does not
    // stop the search of the others.
    std::error_code ignored;
    for (fs::directory_iterator fd(process->path() / "fd", ignored), none; !ignored && fd != none;
         fd.increment(ignored)) {
      struct stat status;
      // stat follows the descriptor's link to the open file, so a renamed image is still
      // recognised.
      if (stat(fd->path().c_str(), &status) != 0 || !SameFile(status, image.st_dev, image.st_ino)) {
        continue;
      }
      std::string name;
      std::getline(std::ifstream(process->path() / "comm"), name);
      return (name.empty() ? "a process" : name) + ", process " + pid;
    }
  }
  return "";
}

// Open file description locks require l_pid to be 0, which the empty braces see to.
struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;  // l_start 0 and l_len 0: every byte
}

std::string LockedBy(const struct stat& image) {
  const std::string process = ProcessWithFile(image);
  return "is locked by " + (process.empty() ? "another process" : process) +
         ": stop the virtual machine or the program that holds it, then run again";
}

// Whether another holds a flock(2) lock on the file that shuts out one of that kind; else fd
// holds it now (where the file system has such locks at all). A holder is taken as such only
// after a few tries: udev holds a shared one on a block device for as long as it probes it.
bool FlockHeld(int fd, int kind) {
  constexpr int TRIES = 10;
  for (int tried = 1;; ++tried) {
    if (flock(fd, kind | LOCK_NB) == 0) return false;
    if (errno != EWOULDBLOCK) return false;
    if (tried == TRIES) return true;
    usleep(20'000);
  }
}

}  // namespace

std::string ImageHolder(int fd, const fs::path& path) {
  struct stat image;
  if (fstat(fd, &image) != 0) return std::string("cannot be examined: ") + std::strerror(errno);
  if (S_ISREG(image.st_mode)) {
    const std::string loop = LoopDevice(image, path);
    if (!loop.empty()) return "is attached to " + loop + ": a mounted file system may be on it";
  }
  struct flock lock = WholeFile(F_WRLCK);
  if (fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) return LockedBy(image);
  // Other tools lock a whole file with flock(2), which byte-range locks never meet; one that
  // holds it to write shuts out a reader's shared lock.
  if (FlockHeld(fd, LOCK_SH)) return LockedBy(image);
  flock(fd, LOCK_UN);
  return "";
}

std::string LockImage(int fd, const fs::path& path) {
  if (std::string holder = ImageHolder(fd, path); !holder.empty()) return holder;
  struct flock lock = WholeFile(F_WRLCK);
  struct stat image;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if ((errno == EAGAIN || errno == EACCES) && fstat(fd, &image) == 0) return LockedBy(image);
    return std::string("cannot be locked: ") + std::strerror(errno);
  }
  // Held on the open file as the other lock is, and let go with it.
  if (FlockHeld(fd, LOCK_EX) && fstat(fd, &image) == 0) return LockedBy(image);
  return "";
}
