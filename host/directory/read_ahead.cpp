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
    if (const int error = Fill(fd, count)) return error;
  }
  const size_t given = std::min<size_t>(count, held_.Size());
  std::memcpy(buffer, held_.next, given);
  held_.next += given;
  *done = static_cast<uint16_t>(given);
  return 0;
}

int ReadAhead::Fill(int fd, size_t wanted) {
  // The held bytes move to the front, so that the rest of the request fits behind them.
  const size_t held = held_.Size();
  std::memmove(block_.get(), held_.next, held);
  held_.next = block_.get();
  held_.end = block_.get() + held;
  // A read that comes short is no end of the file: the next asks for the rest.
  while (held_.Size() < wanted && !ended_) {
    const size_t asked = BLOCK - held_.Size();
    const ssize_t got = ReadOnce(fd, held_.end, asked);
    // A failure after bytes came is met by the next request, once these are given.
    if (got < 0) return held_.Size() > held ? 0 : errno;
    Count(static_cast<size_t>(got), asked);
    if (got == 0) break;
    held_.end += got;
  }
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
  size_t given = held;
  while (given < count && !ended_) {
    const ssize_t got = ReadOnce(fd, buffer + given, count - given);
    if (got < 0 && given == held) return errno;  // the held bytes stay for the next request
    if (got < 0) break;  // met again by the next request, once these are given
    Count(static_cast<size_t>(got), count - given);
    if (got == 0) break;
    given += static_cast<size_t>(got);
  }
  held_.next = held_.end = block_.get();
  *done = static_cast<uint16_t>(given);
  return 0;
}
