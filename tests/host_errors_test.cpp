/*
 * Checks DosError, which turns a Linux errno into the number a DOS program expects, as a table of
 * single calls that share no state. The result depends on the request as well as the errno, so
 * several errnos appear in more than one row.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "host/dos.h"
#include "host/dos_files/dos_errors.h"

namespace {

struct Mapped {
  int error;
  // What was being done when the error came: EIO is a read fault, a write fault or a general
  // failure depending on this.
  DosRequest request;
  uint16_t dos;
};

// A full disk shows the choice best. ENOSPC gives 0 for WRITE, because the short count already
// tells the program; DOS_DISK_FULL for CLOSE, which has no count; and DOS_GENERAL_FAILURE for
// NAME.
TEST(DosErrors, EachErrnoHasItsDosNumber) {
  const Mapped cases[] = {
      {0, DosRequest::NAME, 0},
      {ENOENT, DosRequest::NAME, DOS_FILE_NOT_FOUND},
      {ENOENT, DosRequest::ON_THE_WAY, DOS_PATH_NOT_FOUND},
      {ENOTDIR, DosRequest::NAME, DOS_PATH_NOT_FOUND},
      {EMFILE, DosRequest::NAME, DOS_NO_HANDLE_LEFT},
      {ENFILE, DosRequest::NAME, DOS_NO_HANDLE_LEFT},
      {EACCES, DosRequest::NAME, DOS_ACCESS_DENIED},
      {EPERM, DosRequest::NAME, DOS_ACCESS_DENIED},
      {EROFS, DosRequest::WRITE, DOS_ACCESS_DENIED},
      {EISDIR, DosRequest::NAME, DOS_ACCESS_DENIED},
      {EBADF, DosRequest::READ, DOS_INVALID_HANDLE},
      {EIO, DosRequest::READ, DOS_READ_FAULT},
      {EIO, DosRequest::WRITE, DOS_WRITE_FAULT},
      {EIO, DosRequest::NAME, DOS_GENERAL_FAILURE},
      {ENOSPC, DosRequest::WRITE, 0},  // a full disk: a short write
      {EDQUOT, DosRequest::WRITE, 0},
      {EFBIG, DosRequest::WRITE, 0},
      {ENOSPC, DosRequest::CLOSE, DOS_DISK_FULL},  // no write left to come short
      {EDQUOT, DosRequest::CLOSE, DOS_DISK_FULL},
      {EFBIG, DosRequest::CLOSE, DOS_DISK_FULL},
      {EIO, DosRequest::CLOSE, DOS_WRITE_FAULT},
      {ENOSPC, DosRequest::NAME, DOS_GENERAL_FAILURE},
      {ELOOP, DosRequest::NAME, DOS_ACCESS_DENIED},  // a link where the file must be
      {EXDEV, DosRequest::NAME, DOS_ACCESS_DENIED},  // a link out of the drive
      {EPIPE, DosRequest::WRITE, DOS_GENERAL_FAILURE},
  };
  for (const Mapped& mapped : cases) {
    EXPECT_EQ(DosError(mapped.error, mapped.request), mapped.dos)
        << "errno " << mapped.error << ", request " << static_cast<int>(mapped.request);
  }
}

}  // namespace
