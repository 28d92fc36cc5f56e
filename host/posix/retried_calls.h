// System calls as the host's own outputs make them: retried when a signal interrupts them, and
// writes carried on until every byte is down.
#pragma once
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

// The call's result, made again for as long as it fails with EINTR.
template <typename Call>
auto RetriedOnSignal(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// One read() of up to count bytes: the count read, or -1 with errno set.
ssize_t ReadOnce(int fd, void* buffer, size_t count);

// Writes until all is put or the system takes nothing more, *put saying how much; 0 or the errno.
int WriteAll(int fd, const char* bytes, size_t count, size_t* put);

// Writes all count bytes, leaving in *put how many went; 0 when all did, else the errno that
// stopped it (EIO for a write that puts nothing).
int WriteWhole(int fd, const void* bytes, size_t count, size_t* put);
