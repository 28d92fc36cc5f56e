// The DOS services on open handles: device information, read, write and close.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/dos.h"
#include "host/dos_files/dos_errors.h"
#include "host/dos_files/dos_files.h"
#include "host/posix/retried_calls.h"

namespace {

uint16_t BadHandle() { return DosError(EBADF, DosRequest::NAME); }

// A standard handle goes straight to the process's own descriptor.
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
  // A file of the drive is a disk file: only regular files are opened there.
  if (handles_.File(handle)) {
    *info = 0;
    return 0;
  }
  const int fd = HandleTable::StandardFd(handle);
  if (fd < 0) return BadHandle();
  struct stat status;
  if (fstat(fd, &status) < 0) return DosError(errno, DosRequest::NAME);
  *info = S_ISCHR(status.st_mode) || isatty(fd) ? DEVICE_IS_CHARACTER : 0;
  return 0;
}

uint16_t DosFiles::ReadOn(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
  *done = 0;
  int error;
  if (DriveFile* file = handles_.File(handle)) {
    error = file->Read(buffer, count, done);
    NoteFirstRead(handle, buffer, *done);
  } else if (const int fd = HandleTable::StandardFd(handle); fd >= 0) {
    error = ReadDirect(fd, buffer, count, done);
  } else {
    return BadHandle();
  }
  return NotedOn(STEP_READING, handle, error, DosRequest::READ);
}

uint16_t DosFiles::WriteOn(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) {
  *done = 0;
  const char* bytes = static_cast<const char*>(buffer);
  int error;
  // On DOS a write of no bytes cuts the file there; here it changes nothing.
  if (DriveFile* file = handles_.File(handle)) {
    error = file->Write(bytes, count, done);
  } else if (const int fd = HandleTable::StandardFd(handle); fd >= 0) {
    error = WriteDirect(fd, bytes, count, done);
  } else {
    return BadHandle();
  }
  // A full disk is no error: the program sees fewer bytes written.
  return NotedOn(STEP_WRITING, handle, error, DosRequest::WRITE);
}

uint16_t DosFiles::Close(uint16_t handle) {
  // The five standard handles stay open for the life of the task.
  if (handle < FIRST_FILE_HANDLE) return 0;
  const std::unique_ptr<DriveFile> file = handles_.Remove(handle);
  if (!file) return BadHandle();
  return NotedOn(STEP_CLOSING, handle, file->Close(), DosRequest::CLOSE);
}
