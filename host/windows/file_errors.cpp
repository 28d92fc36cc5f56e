#include "host/windows/file_errors.h"

#include "host/windows/system.h"

#include "host/dos.h"

namespace {

constexpr uint16_t SHORT_WRITE = 0;

struct Mapping {
  DWORD error;
  FileRequest request;
  bool any_request;
  uint16_t dos;
};

constexpr bool ANY = true, ONLY = false;

// The first row that fits wins; whatever no row names is a general failure.
constexpr Mapping MAPPINGS[] = {
    // The DOS numbers themselves.
    {ERROR_FILE_NOT_FOUND, FileRequest::NAME, ANY, DOS_FILE_NOT_FOUND},
    {ERROR_PATH_NOT_FOUND, FileRequest::NAME, ANY, DOS_PATH_NOT_FOUND},
    {ERROR_TOO_MANY_OPEN_FILES, FileRequest::NAME, ANY, DOS_NO_HANDLE_LEFT},
    {ERROR_ACCESS_DENIED, FileRequest::NAME, ANY, DOS_ACCESS_DENIED},
    {ERROR_INVALID_HANDLE, FileRequest::NAME, ANY, DOS_INVALID_HANDLE},
    {ERROR_WRITE_FAULT, FileRequest::NAME, ANY, DOS_WRITE_FAULT},
    {ERROR_READ_FAULT, FileRequest::NAME, ANY, DOS_READ_FAULT},
    {ERROR_GEN_FAILURE, FileRequest::NAME, ANY, DOS_GENERAL_FAILURE},
    // No drive, or no such name, on the way to the file.
    {ERROR_INVALID_DRIVE, FileRequest::NAME, ANY, DOS_PATH_NOT_FOUND},
    {ERROR_INVALID_NAME, FileRequest::NAME, ANY, DOS_PATH_NOT_FOUND},
    {ERROR_BAD_PATHNAME, FileRequest::NAME, ANY, DOS_PATH_NOT_FOUND},
    {ERROR_DIRECTORY, FileRequest::NAME, ANY, DOS_PATH_NOT_FOUND},
    // A file another task holds open, a write-protected disk, a name made meanwhile: DOS
    // refuses each with access denied.
    {ERROR_SHARING_VIOLATION, FileRequest::NAME, ANY, DOS_ACCESS_DENIED},
    {ERROR_LOCK_VIOLATION, FileRequest::NAME, ANY, DOS_ACCESS_DENIED},
    {ERROR_WRITE_PROTECT, FileRequest::NAME, ANY, DOS_ACCESS_DENIED},
    {ERROR_FILE_EXISTS, FileRequest::NAME, ANY, DOS_ACCESS_DENIED},
    {ERROR_ALREADY_EXISTS, FileRequest::NAME, ANY, DOS_ACCESS_DENIED},
    {ERROR_CANNOT_MAKE, FileRequest::NAME, ANY, DOS_ACCESS_DENIED},
    {ERROR_NETWORK_ACCESS_DENIED, FileRequest::NAME, ANY, DOS_ACCESS_DENIED},
    // A disk that is not there any more.
    {ERROR_NOT_READY, FileRequest::READ, ONLY, DOS_READ_FAULT},
    {ERROR_NOT_READY, FileRequest::WRITE, ONLY, DOS_WRITE_FAULT},
    {ERROR_NOT_READY, FileRequest::CLOSE, ONLY, DOS_WRITE_FAULT},
    // The disk is full: a short write, as on DOS; at the close, where no write can come short,
    // the disk-full number.
    {ERROR_DISK_FULL, FileRequest::WRITE, ONLY, SHORT_WRITE},
    {ERROR_HANDLE_DISK_FULL, FileRequest::WRITE, ONLY, SHORT_WRITE},
    {ERROR_DISK_FULL, FileRequest::CLOSE, ONLY, DOS_DISK_FULL},
    {ERROR_HANDLE_DISK_FULL, FileRequest::CLOSE, ONLY, DOS_DISK_FULL},
};

}  // namespace

uint16_t DosErrorOf(unsigned long win32_error, FileRequest request) {
  // Missing on the way means the path, not the name, as DOS tells them apart.
  if (request == FileRequest::ON_THE_WAY && win32_error == ERROR_FILE_NOT_FOUND) {
    return DOS_PATH_NOT_FOUND;
  }
  for (const Mapping& mapping : MAPPINGS) {
    if (mapping.error == win32_error && (mapping.any_request || mapping.request == request)) {
      return mapping.dos;
    }
  }
  return DOS_GENERAL_FAILURE;
}
