/*
 * Finishes an open file either by keeping its data or by abandoning it, and settles any staging
 * file accordingly.
 */
#include "host/linux/open_file.h"

#include <unistd.h>

#include <cerrno>

#include "host/linux/disk_sync.h"

int CloseFile(OpenFile& file) {
  if (file.staging && file.spoiled) {
    AbandonFile(file);
    return 0;
  }
  // The first error wins, and the descriptor is closed even after one.
  int error = file.gather ? file.gather->Finish(file.fd) : 0;
  if (file.gather && error == 0) error = SyncFile(file.fd);
  if (close(file.fd) != 0 && error == 0) error = errno;
  file.fd = -1;
  if (!file.staging) return error;
  if (error != 0) {
    Discard(*file.staging);
    return error;
  }
  return PutInPlace(*file.staging);
}

void AbandonFile(OpenFile& file) {
  // Staged bytes are about to be discarded, so gathering them out is skipped.
  if (file.fd >= 0 && file.gather && !file.staging) file.gather->Finish(file.fd);
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (file.staging) Discard(*file.staging);
  file.staging.reset();
}
