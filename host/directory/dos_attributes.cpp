#include "host/directory/dos_attributes.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "host/dos.h"
#include "host/drive/drive.h"

namespace {

constexpr const char* DOSATTRIB = "user.DOSATTRIB";
constexpr mode_t WRITE_BITS = S_IWUSR | S_IWGRP | S_IWOTH;

// The kernel FAT driver's attribute ioctls (linux/msdos_fs.h, whose ATTR_ macros clash with
// DOS's names).
constexpr unsigned long FAT_GET_ATTRIBUTES = _IOR('r', 0x10, uint32_t);
constexpr unsigned long FAT_SET_ATTRIBUTES = _IOW('r', 0x11, uint32_t);

bool NoExtendedAttributes(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// The file system keeps no extended attributes, or the file has none to remove.
bool NoneKept(int error) { return NoExtendedAttributes(error) || error == ENODATA; }

std::function<void()> lost_notice;

// Where the kernel's FAT driver holds the file, the attributes go in its directory entry in one
// call, read-only with the write bits: a change of mode first would meet EPERM on a system file
// that a sys_immutable mount makes immutable. 0 or the errno; nothing when the driver is not
// the FAT one.
std::optional<int> SetByFatDriver(int fd, const struct stat& status, uint16_t attributes) {
  // A file system that has said it knows no such ioctl is not asked again in this run.
  static std::optional<dev_t> not_fat;
  if (not_fat == status.st_dev) return std::nullopt;
  uint32_t bits = attributes;
  if (ioctl(fd, FAT_SET_ATTRIBUTES, &bits) == 0) return 0;
  if (errno == ENOTTY) not_fat = status.st_dev;
  if (errno == ENOTTY || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
    return std::nullopt;
  }
  return errno;
}

// Only read-only, as the permission bits, is kept: the rest is lost, which is told once.
void Lost(uint16_t stored) {
  if (!(stored & ~ATTR_READ_ONLY) || !lost_notice) return;
  const std::function<void()> notice = std::move(lost_notice);
  lost_notice = nullptr;
  notice();
}

// Wine's form: one hex digit, hidden or system or both; read-only is in the mode bits.
bool IsWineForm(std::string_view text, unsigned value) {
  return text.size() == 3 && value != 0 && (value & ~(ATTR_HIDDEN | ATTR_SYSTEM)) == 0;
}

// The leading "0x" hex number of the text; what follows it is not ours to read.
uint16_t ParseDosAttrib(std::string_view text) {
  if (!text.starts_with("0x") && !text.starts_with("0X")) return 0;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
  if (error != std::errc()) return 0;
  return (value & STORED_ATTRIBUTES) | (IsWineForm(text, value) ? ARCHIVE_UNLESS_DIRECTORY : 0);
}

int StoreDosAttrib(int fd, uint16_t stored) {
  int result;
  if (stored == 0) {
    result = fremovexattr(fd, DOSATTRIB);
  } else {
    char text[8];
    const int size = std::snprintf(text, sizeof text, "0x%02X", stored);
    result = fsetxattr(fd, DOSATTRIB, text, size, 0);
  }
  const int error = result == 0 ? 0 : errno;
  if (NoExtendedAttributes(error)) Lost(stored);
  return error == 0 || NoneKept(error) ? 0 : error;
}

// The write bits a writable file gets: those the umask allows, and always the owner's.
mode_t WritableBits() {
  // The mask is read only by setting one: the usual 022 is set, so that where the mask is that
  // already the one call both reads it and leaves it as it was.
  static const mode_t mask = [] {
    constexpr mode_t USUAL = S_IWGRP | S_IWOTH;
    const mode_t current = umask(USUAL);
    if (current != USUAL) umask(current);
    return current;
  }();
  return (WRITE_BITS & ~mask) | S_IWUSR;
}

int ChangeMode(int fd, mode_t from, mode_t to) {
  return from == to || fchmod(fd, to) == 0 ? 0 : errno;
}

}  // namespace

uint16_t DosAttributes(const struct stat& status, uint16_t stored) {
  const bool archive = stored & ARCHIVE_UNLESS_DIRECTORY;
  stored &= STORED_ATTRIBUTES;
  if (S_ISDIR(status.st_mode)) return stored | ATTR_DIRECTORY;
  if (archive) stored |= ATTR_ARCHIVE;
  return stored | ((status.st_mode & WRITE_BITS) ? 0 : ATTR_READ_ONLY);
}

uint16_t StoredAttributesAt(const char* path) {
  // An attribute that cannot be read (none, too long to be hex text, not permitted) holds
  // nothing.
  char text[256];
  const ssize_t size = lgetxattr(path, DOSATTRIB, text, sizeof text);
  if (size >= 0) return ParseDosAttrib(std::string_view(text, size));
  if (!NoExtendedAttributes(errno)) return 0;
  // On a kernel FAT mount the directory entry holds them; elsewhere there are none.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 0;
  uint32_t attributes = 0;
  const bool read = ioctl(fd, FAT_GET_ATTRIBUTES, &attributes) == 0;
  close(fd);
  return read ? attributes & STORED_ATTRIBUTES : 0;
}

uint16_t StoredAttributesOf(int fd) {
  char text[256];
  const ssize_t size = fgetxattr(fd, DOSATTRIB, text, sizeof text);
  if (size >= 0) return ParseDosAttrib(std::string_view(text, size));
  uint32_t attributes = 0;
  if (!NoExtendedAttributes(errno) || ioctl(fd, FAT_GET_ATTRIBUTES, &attributes) != 0) return 0;
  return attributes & STORED_ATTRIBUTES;
}

void WhenAttributesAreLost(std::function<void()> notice) { lost_notice = std::move(notice); }

int WriteDosAttributes(int fd, const struct stat& status, uint16_t attributes) {
  attributes &= STORED_ATTRIBUTES;
  if (const std::optional<int> error = SetByFatDriver(fd, status, attributes)) return *error;
  // A directory keeps its permissions: without them no file could be made in it.
  if (S_ISDIR(status.st_mode)) return StoreDosAttrib(fd, attributes);
  const mode_t mode = status.st_mode & 07777;
  const mode_t writable = mode | WritableBits();
  const mode_t wanted = (attributes & ATTR_READ_ONLY) ? mode & ~WRITE_BITS : writable;
  // Setting a user attribute needs write permission, so the file is writable meanwhile.
  if (const int error = ChangeMode(fd, mode, writable)) return error;
  if (const int error = StoreDosAttrib(fd, attributes)) {
    ChangeMode(fd, writable, mode);
    return error;
  }
  return ChangeMode(fd, writable, wanted);
}
