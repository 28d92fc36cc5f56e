// Gathering writes: the program's small requests are copied into a block whose disk space was
// reserved before the block began, and the block goes to the system in one write() when full or
// at the close. Only a reserved block is gathered, so that a full disk still cuts short the very
// request it has no room for; where no room can be reserved each request is written through.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "host/drive/drive.h"

class WriteGather {
 public:
  // As fast as larger blocks on tmpfs, and half the memory of 64 KiB.
  static constexpr size_t BLOCK = 32 * 1024;
  // A file's first block: a small file's room, given back at the close, then stays within the
  // file system block it ends in, whose release frees nothing (on ext4 a freed 32 KiB costs
  // more than the whole write of a small file).
  static constexpr size_t FIRST_BLOCK = 4 * 1024;
  // The most room reserved at once, ahead of the bytes written.
  static constexpr uint64_t AHEAD = 1024 * 1024;

  // room: where the room left in the block begun is kept, for the DOS services to write into
  // as well; empty while no block is begun, so that a block's first request comes here.
  explicit WriteGather(HeldSpan& room)
      : block_(std::make_unique_for_overwrite<char[]>(BLOCK)), room_(room) {
    SetHeld(0);
  }
  WriteGather(const WriteGather&) = delete;
  WriteGather& operator=(const WriteGather&) = delete;

  // Takes count bytes, *done saying how many; 0 or the errno of a failed write. A write the
  // disk had no room for gives its errno (or 0) with *done below count.
  int Write(int fd, const char* bytes, uint16_t count, uint16_t* done);

  // Writes what is gathered and gives back the room reserved beyond it; 0 or the errno.
  int Finish(int fd);

 private:
  // The bytes gathered in the block.
  size_t Held() const { return static_cast<size_t>(room_.next - block_.get()); }
  // The room ends a byte short of the block, so that the request that fills it comes here.
  void SetHeld(size_t held) {
    room_.next = block_.get() + held;
    room_.end = held == 0 ? room_.next : block_.get() + capacity_ - 1;
  }
  bool Reserve(int fd);
  void Release(int fd);
  int Flush(int fd);
  int Through(int fd, const char* bytes, uint16_t count, uint16_t* done);

  std::unique_ptr<char[]> block_;
  HeldSpan& room_;          // from the end of the bytes gathered to the end of the room
  size_t capacity_ = FIRST_BLOCK;  // what the block begun may hold: BLOCK after the first
  uint64_t written_ = 0;    // bytes passed to the system: the file's size and position
  uint64_t reserved_ = 0;   // the end of the room reserved
  uint64_t ahead_ = 0;      // the size of the last reservation
  bool reservable_ = true;  // false once a reservation failed: the rest is written through
  std::optional<uint64_t> size_limit_;  // the file size limit, read once at the first reservation
};
