// System calls as the host's own outputs make them: retried when a signal interrupts them, and
// writes carried on until every byte is down.
#pragma once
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

// Writes all count bytes, leaving in *put how many went; 0 when all did, else the errno that
// stopped it (EIO for a write that puts nothing).
int WriteWhole(int fd, const void* bytes, size_t count, size_t* put);
