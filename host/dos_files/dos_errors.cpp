#include "host/dos_files/dos_errors.h"

#include <cerrno>
#include <optional>

#include "host/dos.h"

namespace {

constexpr uint16_t SHORT_WRITE = 0;  // the write stops there; the program sees fewer bytes

constexpr std::optional<DosRequest> ANY;  // the row fits every request

struct Mapping {
  int error;
  std::optional<DosRequest> request;
  uint16_t dos;
};

// The first row that fits wins; whatever no row names is a general failure.
constexpr Mapping MAPPINGS[] = {
    // A directory leading to the name is missing, or the path names another drive or has an
    // empty part: the host reports all of these as ENOENT on the way.
    {ENOENT, DosRequest::ON_THE_WAY, DOS_PATH_NOT_FOUND},
    // The name itself is missing in its directory.
    {ENOENT, ANY, DOS_FILE_NOT_FOUND},
    // Something on the way is a file, not a directory.
    {ENOTDIR, ANY, DOS_PATH_NOT_FOUND},
    // The process or the system has no file descriptor left.
    {EMFILE, ANY, DOS_NO_HANDLE_LEFT},
    {ENFILE, ANY, DOS_NO_HANDLE_LEFT},
    // Permissions refuse; the host also reports a DOS read-only file, and a FIFO, socket or
    // device where a file is wanted, as EACCES.
    {EACCES, ANY, DOS_ACCESS_DENIED},
    // Not the file's owner, or the file is immutable.
    {EPERM, ANY, DOS_ACCESS_DENIED},
    // The drive directory is on a read-only file system.
    {EROFS, ANY, DOS_ACCESS_DENIED},
    // A directory where a file is wanted.
    {EISDIR, ANY, DOS_ACCESS_DENIED},
    // A link that leads out of drive C:, a link where the file itself must be, a name made by
    // another program between the lookup and the create, a FIFO without a reader.
    {EXDEV, ANY, DOS_ACCESS_DENIED},
    {ELOOP, ANY, DOS_ACCESS_DENIED},
    {EEXIST, ANY, DOS_ACCESS_DENIED},
    {ENXIO, ANY, DOS_ACCESS_DENIED},
    // A handle that is not open.
    {EBADF, ANY, DOS_INVALID_HANDLE},
    // The device failed while reading.
    {EIO, DosRequest::READ, DOS_READ_FAULT},
    // The device failed while writing, or while the close wrote or synced.
    {EIO, DosRequest::WRITE, DOS_WRITE_FAULT},
    {EIO, DosRequest::CLOSE, DOS_WRITE_FAULT},
    // The disk, the user's quota or the largest file size is full: a short write, as on DOS.
    {ENOSPC, DosRequest::WRITE, SHORT_WRITE},
    {EDQUOT, DosRequest::WRITE, SHORT_WRITE},
    {EFBIG, DosRequest::WRITE, SHORT_WRITE},
    // The same at the close, where no write is left to come short: the disk is full.
    {ENOSPC, DosRequest::CLOSE, DOS_DISK_FULL},
    {EDQUOT, DosRequest::CLOSE, DOS_DISK_FULL},
    {EFBIG, DosRequest::CLOSE, DOS_DISK_FULL},
};

}  // namespace

uint16_t MappedDosError(int error, DosRequest request) {
  for (const Mapping& mapping : MAPPINGS) {
    if (mapping.error == error && (!mapping.request || mapping.request == request)) {
      return mapping.dos;
    }
  }
  return DOS_GENERAL_FAILURE;
}
