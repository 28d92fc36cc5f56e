// The DOS services on open handles: device information, read, write and close.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/dos.h"
#include "host/linux/dos_errors.h"
#include "host/linux/dos_files.h"
#include "host/linux/read_ahead.h"
#include "host/linux/write_gather.h"

namespace {

uint16_t BadHandle() { return DosError(EBADF, DosRequest::NAME); }

// A standard handle, or a file not opened that way, goes straight to its descriptor.
int ReadDirect(int fd, void* buffer, uint16_t count, uint16_t* done) {
  const ssize_t got = ReadOnce(fd, buffer, count);
  if (got < 0) return errno;
  *done = static_cast<uint16_t>(got);
  return 0;
}

int WriteDirect(int fd, const char* bytes, uint16_t count, uint16_t* done) {
  size_t put;
  const int error = WriteAll(fd, bytes, count, &put);
  *done = static_cast<uint16_t>(put);
  return error;
}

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
  OpenFile* file = handles_.File(handle);
  const int error = file && file->ahead ? file->ahead->Read(fd, buffer, count, done)
                                        : ReadDirect(fd, buffer, count, done);
  return DosError(error, DosRequest::READ);
}

uint16_t DosFiles::Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) {
  *done = 0;
  const int fd = handles_.Fd(handle);
  if (fd < 0) return BadHandle();
  const char* bytes = static_cast<const char*>(buffer);
  OpenFile* file = handles_.File(handle);
  // On DOS a write of no bytes cuts the file there; here it changes nothing.
  const int error = file && file->gather ? file->gather->Write(fd, bytes, count, done)
                                         : WriteDirect(fd, bytes, count, done);
  // A full disk is no error: the program sees fewer bytes written.
  const uint16_t dos = DosError(error, DosRequest::WRITE);
  if (dos != 0 || *done < count) handles_.Spoil(handle);
  return dos;
}

uint16_t DosFiles::Close(uint16_t handle) {
  // The five standard handles stay open for the life of the task.
  if (handle < FIRST_FILE_HANDLE) return 0;
  OpenFile file = handles_.Remove(handle);
  if (file.fd < 0) return BadHandle();
  return DosError(CloseFile(file), DosRequest::CLOSE);
}
