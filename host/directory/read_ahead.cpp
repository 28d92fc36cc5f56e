#include "host/directory/read_ahead.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/posix/retried_calls.h"

int ReadAhead::Read(int fd, void* buffer, uint16_t count, uint16_t* done) {
  *done = 0;
  if (count > BLOCK) return ReadPast(fd, static_cast<char*>(buffer), count, done);
  if (held_.Size() < count) {
    if (const int error = Fill(fd)) return error;
  }
  const size_t given = std::min<size_t>(count, held_.Size());
  std::memcpy(buffer, held_.next, given);
  held_.next += given;
  *done = static_cast<uint16_t>(given);
  return 0;
}

int ReadAhead::Fill(int fd) {
  // The held bytes move to the front, so that the rest of the request fits behind them.
  const size_t held = held_.Size();
  std::memmove(block_.get(), held_.next, held);
  held_.next = block_.get();
  held_.end = block_.get() + held;
  if (ended_) return 0;
  const size_t asked = BLOCK - held;
  const ssize_t got = ReadOnce(fd, held_.end, asked);
  if (got < 0) return errno;
  Count(static_cast<size_t>(got), asked);
  held_.end += got;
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
  const size_t held = held_.Size();
  std::memcpy(buffer, held_.next, held);
  const ssize_t got = ended_ ? 0 : ReadOnce(fd, buffer + held, count - held);
  if (got < 0) return errno;  // the held bytes stay for the next request
  Count(static_cast<size_t>(got), count - held);
  held_.next = held_.end = block_.get();
  *done = static_cast<uint16_t>(held + static_cast<size_t>(got));
  return 0;
}
