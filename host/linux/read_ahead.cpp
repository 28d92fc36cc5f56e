/*
 * Serves reads from one block whose unread bytes run from start_ to end_, refilling it when they
 * fall short.
 */
#include "host/linux/read_ahead.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// Fill runs with fewer than count bytes held, so it always has room to read.
static_assert(ReadAhead::BLOCK > UINT16_MAX, "a request always fits beside the held bytes");

int ReadAhead::Read(int fd, void* buffer, uint16_t count, uint16_t* done) {
  *done = 0;
  // With 100 bytes held and 300 wanted, one read follows; if it brings 50, 150 are given.
  if (end_ - start_ < count) {
    if (const int error = Fill(fd)) return error;
  }
  const size_t given = std::min<size_t>(count, end_ - start_);
  std::memcpy(buffer, block_.get() + start_, given);
  start_ += given;
  *done = static_cast<uint16_t>(given);
  return 0;
}

int ReadAhead::Fill(int fd) {
  // The held bytes move to the front, so that the rest of the request fits behind them.
  std::memmove(block_.get(), block_.get() + start_, end_ - start_);
  end_ -= start_;
  start_ = 0;
  ssize_t got;
  while ((got = read(fd, block_.get() + end_, BLOCK - end_)) < 0 && errno == EINTR) {
  }
  if (got < 0) return errno;
  end_ += static_cast<size_t>(got);
  return 0;
}
