#include "host/directory/write_gather.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/posix/retried_calls.h"

namespace {

// The most a file may grow to: a reservation does not check the file size limit, so gathering
// stops short of it and the request that passes it is written through, to be cut short there.
uint64_t SizeLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return 0;
  return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : limit.rlim_cur;
}

}  // namespace

int WriteGather::Write(int fd, const char* bytes, uint16_t count, uint16_t* done) {
  *done = 0;
  while (*done < count) {
    if (Held() == 0 && !Reserve(fd)) return Through(fd, bytes + *done, count - *done, done);
    const size_t taken = std::min<size_t>(count - *done, capacity_ - Held());
    std::memcpy(room_.next, bytes + *done, taken);
    SetHeld(Held() + taken);
    *done += static_cast<uint16_t>(taken);
    if (Held() < capacity_) continue;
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
  Release(fd);
  return error;
}

bool WriteGather::Reserve(int fd) {
  const uint64_t end = written_ + capacity_;
  if (end <= reserved_) return true;
  if (!reservable_) return false;
  if (!size_limit_) size_limit_ = SizeLimit();
  if (end > *size_limit_) return false;
  // Each reservation twice the last, up to AHEAD: few calls for a large file, little room
  // taken for a small one.
  ahead_ = std::min<uint64_t>(std::max<uint64_t>(2 * ahead_, capacity_), AHEAD);
  const uint64_t from = std::max(reserved_, written_);
  const uint64_t to = std::min(std::max(written_ + ahead_, end), *size_limit_);
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                static_cast<off_t>(to - from)) == 0) {
    reserved_ = to;
    return true;
  }
  // A file system may keep part of a reservation that failed: it is given back, and the rest of
  // the file is written through.
  reservable_ = false;
  reserved_ = to;
  Release(fd);
  return false;
}

void WriteGather::Release(int fd) {
  // Room left reserved only wastes space; giving it back can fail without loss.
  if (reserved_ > written_ && ftruncate(fd, static_cast<off_t>(written_)) != 0) {
  }
  reserved_ = written_;
}

int WriteGather::Flush(int fd) {
  size_t put;
  const size_t held = Held();
  const int error = WriteAll(fd, block_.get(), held, &put);
  written_ += put;
  capacity_ = BLOCK;
  SetHeld(0);
  if (error) return error;
  return put == held ? 0 : ENOSPC;  // the reserved room was not there after all
}

int WriteGather::Through(int fd, const char* bytes, uint16_t count, uint16_t* done) {
  size_t put;
  const int error = WriteAll(fd, bytes, count, &put);
  written_ += put;
  *done += static_cast<uint16_t>(put);
  return error;
}
