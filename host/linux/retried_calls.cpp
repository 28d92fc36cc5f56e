/*
 * Repeats write until the whole buffer is out, since one call may take only part.
 */
#include "host/linux/retried_calls.h"

#include <unistd.h>

int WriteWhole(int fd, const void* bytes, size_t count, size_t* put) {
  const char* const start = static_cast<const char*>(bytes);
  *put = 0;
  while (*put < count) {
    const ssize_t wrote = RetriedOnSignal([&] { return write(fd, start + *put, count - *put); });
    if (wrote < 0) return errno;
    // Otherwise a zero-byte write could loop forever.
    if (wrote == 0) return EIO;
    *put += static_cast<size_t>(wrote);
  }
  return 0;
}
