#include "host/linux/write_gather.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Whether a file may grow to end bytes: a reservation does not check the file size limit.
bool WithinSizeLimit(uint64_t end) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  return limit.rlim_cur == RLIM_INFINITY || end <= limit.rlim_cur;
}

}  // namespace

int WriteAll(int fd, const char* bytes, size_t count, size_t* put) {
  *put = 0;
  while (*put < count) {
    const ssize_t wrote = write(fd, bytes + *put, count - *put);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return errno;
    if (wrote == 0) break;
    *put += static_cast<size_t>(wrote);
  }
  return 0;
}

int WriteGather::Write(int fd, const char* bytes, uint16_t count, uint16_t* done) {
  *done = 0;
  while (*done < count) {
    if (held_ == 0 && !Reserve(fd)) return Through(fd, bytes + *done, count - *done, done);
    const size_t taken = std::min<size_t>(count - *done, BLOCK - held_);
    std::memcpy(block_.get() + held_, bytes + *done, taken);
    held_ += taken;
    *done += static_cast<uint16_t>(taken);
    if (held_ < BLOCK) continue;
    // The block that failed holds this request's bytes: it comes short.
    if (const int error = Flush(fd)) {
      *done = 0;
      return error;
    }
  }
  return 0;
}

int WriteGather::Finish(int fd) {
  const int error = Flush(fd);
  // Room left reserved only wastes space; giving it back can fail without loss.
  if (reserved_ > written_ && ftruncate(fd, static_cast<off_t>(written_)) != 0) {
  }
  reserved_ = written_;
  return error;
}

bool WriteGather::Reserve(int fd) {
  const uint64_t end = written_ + BLOCK;
  reservable_ = reservable_ && WithinSizeLimit(end) &&
                fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(written_), BLOCK) == 0;
  if (reservable_) reserved_ = end;
  return reservable_;
}

int WriteGather::Flush(int fd) {
  size_t put;
  const int error = WriteAll(fd, block_.get(), held_, &put);
  const bool whole = put == held_;
  written_ += put;
  held_ = 0;
  if (error) return error;
  return whole ? 0 : ENOSPC;  // the reserved room was not there after all
}

int WriteGather::Through(int fd, const char* bytes, uint16_t count, uint16_t* done) {
  size_t put;
  const int error = WriteAll(fd, bytes, count, &put);
  written_ += put;
  *done += static_cast<uint16_t>(put);
  return error;
}
