/*
 * Builds the text for a refused change: the system's wording for the errno, then at most one
 * clause of advice, chosen by the errno, the file's owner, the running user and the kind of file
 * system. An errno with no branch yields the system's wording alone.
 */
#include "host/directory/refusal_advice.h"

#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr long FAT_MAGIC = 0x4d44;  // MSDOS_SUPER_MAGIC: the kernel's vfat and msdos drivers

// A failed fstatfs counts as not FAT, which leaves out the FAT-only advice.
bool OnKernelFat(int fd) {
  struct statfs system;
  return fstatfs(fd, &system) == 0 && system.f_type == FAT_MAGIC;
}

}  // namespace

std::string RefusalAdvice(int error, const std::string& name, const struct stat& status,
                          int on_fd) {
  std::string said = std::strerror(error);
  const bool fat = OnKernelFat(on_fd);
  const uid_t user = geteuid();
  if ((error == EPERM || error == EACCES) && user != 0 && user != status.st_uid) {
    // A FAT volume has no owners of its own: the mount gives every file one.
    said += "; " + name + " belongs to user " + std::to_string(status.st_uid) +
            " and this task runs as user " + std::to_string(user) + ": run as user " +
            std::to_string(status.st_uid);
    if (fat) said += ", or mount the volume with uid=" + std::to_string(user);
  } else if (error == EPERM && fat && user != 0) {
    // Reached only when the user already owns the file, so ownership cannot explain the EPERM.
    said += "; a sys_immutable mount lets only root change a system file: run as root, or "
            "mount the volume without sys_immutable";
  } else if (error == EINVAL && fat) {
    said += "; the volume takes no name that DOS programs cannot make: mount it with "
            "check=relaxed, or as vfat";
  } else if (error == EROFS) {
    said += "; mount the volume read-write";
  } else if (error == ENOSPC || error == EDQUOT) {
    said += "; free some room on the volume";
  }
  return said;
}
