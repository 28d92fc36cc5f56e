/*
 * Turns sector ranges into byte ranges of one descriptor and repeats positioned calls until each
 * range is done, so no call depends on a shared file position.
 */
#include "host/image/file_blocks.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/posix/retried_calls.h"

FileBlocks::FileBlocks(int fd, uint64_t sectors) : fd_(fd) { sectors_ = sectors; }

FileBlocks::~FileBlocks() {
  if (fd_ >= 0) close(fd_);
}

int FileBlocks::Read(uint64_t sector, uint32_t count, void* bytes) {
  if (!Within(sector, count)) return EINVAL;
  char* to = static_cast<char*>(bytes);
  const size_t length = size_t{count} * BLOCK_SECTOR;
  const off_t offset = static_cast<off_t>(sector * BLOCK_SECTOR);
  for (size_t done = 0; done < length;) {
    const ssize_t n = RetriedOnSignal(
        [&] { return pread(fd_, to + done, length - done, offset + static_cast<off_t>(done)); });
    if (n < 0) return errno;
    if (n == 0) {  // a file shorter than its disk: the rest reads as zeros, as a hole does
      std::memset(to + done, 0, length - done);
      break;
    }
    // A short read goes on where it stopped: after 1000 of 4096 bytes, the next call asks for 3096
    // at offset + 1000.
    done += static_cast<size_t>(n);
  }
  return 0;
}

int FileBlocks::Write(uint64_t sector, uint32_t count, const void* bytes) {
  if (!Within(sector, count)) return EINVAL;
  const char* from = static_cast<const char*>(bytes);
  const size_t length = size_t{count} * BLOCK_SECTOR;
  const off_t offset = static_cast<off_t>(sector * BLOCK_SECTOR);
  for (size_t done = 0; done < length;) {
    const ssize_t n = RetriedOnSignal(
        [&] { return pwrite(fd_, from + done, length - done, offset + static_cast<off_t>(done)); });
    // The parts written before the error stay written, so a failed write may have changed the
    // range's start.
    if (n < 0) return errno;
    // Without this, a call that takes no bytes and reports no error would repeat forever.
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int FileBlocks::Flush() {
  // Write returns without syncing, so its data is only sure to outlast a power loss once this
  // succeeds.
  return RetriedOnSignal([&] { return fdatasync(fd_); }) < 0 ? errno : 0;
}
