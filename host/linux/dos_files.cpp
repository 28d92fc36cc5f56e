#include "host/linux/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/dos.h"
#include "host/linux/dos_attributes.h"
#include "host/linux/disk_sync.h"
#include "host/linux/dos_errors.h"
#include "host/linux/find_first.h"

namespace {

// Attributes only a volume label or a directory has; no file can be given them.
constexpr uint16_t NOT_FOR_FILES = ATTR_VOLUME_LABEL | ATTR_DIRECTORY;

uint16_t NameError(int error) { return DosError(error, DosRequest::NAME); }

// An existing file that a new one replaces whole when closed; a device is written as it stands.
bool IsRegularFile(const Location& at) {
  struct stat status;
  return at.exists && stat(at.real.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

uint16_t DosFiles::FindFirst(const char* path, uint16_t mask, FoundFile* found) const {
  return FindFirstFile(drive_, path, mask, found);
}

uint16_t DosFiles::SetAttributes(const char* path, uint16_t attributes) {
  if (attributes & NOT_FOR_FILES) return NameError(EACCES);
  const Location at = drive_.Find(path);
  if (at.error) return at.error;
  if (!at.exists) return NameError(ENOENT);
  return NameError(WriteDosAttributes(at.Path(), attributes));
}

uint16_t DosFiles::OpenRead(const char* path, uint16_t* handle) {
  const Location at = drive_.Find(path);
  if (at.error) return at.error;
  if (!at.exists) return NameError(ENOENT);
  if (!handles_.HasRoom()) return NameError(EMFILE);
  const int fd = open(at.Path().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NameError(errno);
  struct stat status;
  const int error = fstat(fd, &status) < 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
  if (error) {
    close(fd);
    return NameError(error);
  }
  OpenFile file;
  file.fd = fd;
  file.ahead.emplace();
  *handle = handles_.Add(std::move(file));
  return 0;
}

uint16_t DosFiles::Create(const char* path, uint16_t attributes, uint16_t* handle) {
  if (attributes & NOT_FOR_FILES) return NameError(EACCES);
  const Location at = drive_.Find(path);
  if (at.error) return at.error;
  // DOS refuses to create over a read-only file, even where Linux would let root do it.
  if (at.exists) {
    if (const uint16_t error = Changeable(at)) return error;
  }
  if (!handles_.HasRoom()) return NameError(EMFILE);
  OpenFile file;
  file.gather.emplace();
  if (IsRegularFile(at)) {
    file.fd = CreateStaging(at.real, file.staging.emplace());
  } else {
    file.fd = open(at.Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  if (file.fd < 0) return NameError(errno);
  // The file's attributes become those given; a new file given none gets no user.DOSATTRIB.
  int error = 0;
  if (at.exists || attributes != 0) {
    error = WriteDosAttributes(file.staging ? file.staging->path : at.Path(), attributes);
  }
  // A new name must outlast a crash as the data written to it will.
  if (!at.exists && error == 0) error = SyncDirectory(at.directory);
  if (error) {
    AbandonFile(file);
    return NameError(error);
  }
  *handle = handles_.Add(std::move(file));
  return 0;
}

uint16_t DosFiles::Delete(const char* path) {
  const Location at = drive_.Find(path);
  if (at.error) return at.error;
  if (const uint16_t error = Changeable(at)) return error;
  return unlink(at.Path().c_str()) == 0 ? 0 : NameError(errno);
}

uint16_t DosFiles::Changeable(const Location& at) const {
  if (!at.exists) return NameError(ENOENT);
  uint16_t attributes;
  if (const int error = ReadDosAttributes(at.Path(), attributes)) return NameError(error);
  if (attributes & (ATTR_DIRECTORY | ATTR_READ_ONLY)) return NameError(EACCES);
  return 0;
}
