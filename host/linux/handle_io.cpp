// The DOS services on open handles: device information, read, write and close.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/dos.h"
#include "host/linux/dos_errors.h"
#include "host/linux/dos_files.h"

namespace {

uint16_t BadHandle() { return DosError(EBADF, DosRequest::NAME); }

}  // namespace

uint16_t DosFiles::DeviceInfo(uint16_t handle, uint16_t* info) {
  const int fd = handles_.Fd(handle);
  if (fd < 0) return BadHandle();
  struct stat status;
  if (fstat(fd, &status) < 0) return DosError(errno, DosRequest::NAME);
  *info = S_ISCHR(status.st_mode) || isatty(fd) ? DEVICE_IS_CHARACTER : 0;
  return 0;
}

uint16_t DosFiles::Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
  *done = 0;
  const int fd = handles_.Fd(handle);
  if (fd < 0) return BadHandle();
  ssize_t got;
  while ((got = read(fd, buffer, count)) < 0 && errno == EINTR) {
  }
  if (got < 0) return DosError(errno, DosRequest::READ);
  *done = static_cast<uint16_t>(got);
  return 0;
}

uint16_t DosFiles::Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) {
  *done = 0;
  const int fd = handles_.Fd(handle);
  if (fd < 0) return BadHandle();
  const char* bytes = static_cast<const char*>(buffer);
  // On DOS a write of no bytes cuts the file there; here it changes nothing.
  while (*done < count) {
    const ssize_t put = write(fd, bytes + *done, count - *done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      const uint16_t error = DosError(errno, DosRequest::WRITE);
      if (error) {
        handles_.Spoil(handle);
        return error;
      }
      break;  // a full disk: the program sees fewer bytes written
    }
    if (put == 0) break;
    *done += static_cast<uint16_t>(put);
  }
  if (*done < count) handles_.Spoil(handle);
  return 0;
}

uint16_t DosFiles::Close(uint16_t handle) {
  // The five standard handles stay open for the life of the task.
  if (handle < FIRST_FILE_HANDLE) return 0;
  OpenFile file = handles_.Remove(handle);
  if (file.fd < 0) return BadHandle();
  return DosError(CloseFile(file), DosRequest::WRITE);
}
