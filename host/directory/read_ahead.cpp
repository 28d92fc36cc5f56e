#include "host/directory/read_ahead.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/posix/retried_calls.h"

int ReadAhead::ReadShort(int fd, void* buffer, uint16_t count, uint16_t* done) {
  *done = 0;
  if (count > BLOCK) return ReadPast(fd, static_cast<char*>(buffer), count, done);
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
  if (ended_) return 0;
  const size_t asked = BLOCK - end_;
  const ssize_t got = ReadOnce(fd, block_.get() + end_, asked);
  if (got < 0) return errno;
  Count(static_cast<size_t>(got), asked);
  end_ += static_cast<size_t>(got);
  return 0;
}

void ReadAhead::Count(size_t got, size_t asked) {
  // A regular file reads short only at its end. A read short of the length the file had at
  // open (as on some network file systems), or of a file that claimed none (as /proc's do), is
  // asked again.
  if (got < asked && got >= unread_ && had_length_) ended_ = true;
  unread_ -= std::min<uint64_t>(got, unread_);
}

int ReadAhead::ReadPast(int fd, char* buffer, uint16_t count, uint16_t* done) {
  const size_t held = end_ - start_;
  std::memcpy(buffer, block_.get() + start_, held);
  const ssize_t got = ended_ ? 0 : ReadOnce(fd, buffer + held, count - held);
  if (got < 0) return errno;  // the held bytes stay for the next request
  Count(static_cast<size_t>(got), count - held);
  start_ = end_ = 0;
  *done = static_cast<uint16_t>(held + static_cast<size_t>(got));
  return 0;
}
