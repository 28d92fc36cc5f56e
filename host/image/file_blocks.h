// A disk image file or a block device as sectors: pread and pwrite at their byte offsets,
// fdatasync as the sync. A fixed VHD's sectors end before its footer.
#pragma once
#include "host/image/block_device.h"

class FileBlocks : public BlockDevice {
 public:
  // Takes the descriptor, open for reading and writing, and the sectors it holds.
  FileBlocks(int fd, uint64_t sectors);
  ~FileBlocks() override;
  FileBlocks(const FileBlocks&) = delete;
  FileBlocks& operator=(const FileBlocks&) = delete;

  int Read(uint64_t sector, uint32_t count, void* bytes) override;
  int Write(uint64_t sector, uint32_t count, const void* bytes) override;
  int Flush() override;

 private:
  int fd_;
};
