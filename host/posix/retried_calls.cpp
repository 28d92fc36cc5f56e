/*
 * Loops over read and write so that callers see neither EINTR nor an unexplained short write.
 */
#include "host/posix/retried_calls.h"

#include <unistd.h>

ssize_t ReadOnce(int fd, void* buffer, size_t count) {
  return RetriedOnSignal([&] { return read(fd, buffer, count); });
}

int WriteAll(int fd, const char* bytes, size_t count, size_t* put) {
  *put = 0;
  while (*put < count) {
    const ssize_t wrote = RetriedOnSignal([&] { return write(fd, bytes + *put, count - *put); });
    if (wrote < 0) return errno;
    // Going on after a zero could loop for ever.
    if (wrote == 0) break;
    *put += static_cast<size_t>(wrote);
  }
  return 0;
}

int WriteWhole(int fd, const void* bytes, size_t count, size_t* put) {
  if (const int error = WriteAll(fd, static_cast<const char*>(bytes), count, put)) return error;
  // With 60 of 100 bytes put and no errno, this gives EIO.
  return *put < count ? EIO : 0;
}
