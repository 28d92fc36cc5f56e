// Reading ahead: one large read() fills a block and the program's small requests are served from
// it, so that the system sees few large reads however small the requests are.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/drive/drive.h"

class ReadAhead {
 public:
  // As fast as larger blocks on tmpfs; a request larger than a block is read past it.
  static constexpr size_t BLOCK = 32 * 1024;

  // size: the regular file's length when it was opened. held: where the bytes read and not yet
  // given are kept, for the DOS services to take from as well.
  ReadAhead(uint64_t size, HeldSpan& held)
      : block_(std::make_unique_for_overwrite<char[]>(BLOCK)),
        held_(held),
        unread_(size),
        had_length_(size != 0) {
    held_.next = held_.end = block_.get();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Gives up to count bytes, fewer only at the file's end or before a read that fails. When
  // fewer are held, read() tops the block up first, as the request read directly would have, and
  // again while a read comes short of the request; 0, or the errno of a read that brought
  // nothing, the held bytes kept. Once a read has come short with every byte of the file's length
  // at open read, the file has ended, and no read asks again.
  int Read(int fd, void* buffer, uint16_t count, uint16_t* done);

 private:
  int Fill(int fd, size_t wanted);
  void Count(size_t got, size_t asked);
  int ReadPast(int fd, char* buffer, uint16_t count, uint16_t* done);

  std::unique_ptr<char[]> block_;
  HeldSpan& held_;    // the bytes read and not yet given, within the block
  uint64_t unread_;   // of the length at open, the bytes not yet read
  bool had_length_;
  bool ended_ = false;
};
