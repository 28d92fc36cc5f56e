// What the FAT layer stands on: a disk read and written in 512-byte sectors, and a sync that
// puts what was written on the disk. A raw file or device, an NBD export, or a window onto one
// of those (a partition) plays it.
#pragma once
#include <cerrno>
#include <cstdint>

constexpr uint32_t BLOCK_SECTOR = 512;

class BlockDevice {
 public:
  virtual ~BlockDevice() = default;

  uint64_t Sectors() const { return sectors_; }

  // Each gives 0 or an errno value; a request beyond the last sector is EINVAL.
  virtual int Read(uint64_t sector, uint32_t count, void* bytes) = 0;
  virtual int Write(uint64_t sector, uint32_t count, const void* bytes) = 0;
  virtual int Flush() = 0;

 protected:
  bool Within(uint64_t sector, uint32_t count) const {
    return sector <= sectors_ && count <= sectors_ - sector;
  }
  uint64_t sectors_ = 0;
};

// The sectors first to first + sectors of another device, seen as a device of their own.
class SectorWindow : public BlockDevice {
 public:
  SectorWindow(BlockDevice& disk, uint64_t first, uint64_t sectors) : disk_(disk), first_(first) {
    sectors_ = sectors;
  }
  int Read(uint64_t sector, uint32_t count, void* bytes) override {
    return Within(sector, count) ? disk_.Read(first_ + sector, count, bytes) : EINVAL;
  }
  int Write(uint64_t sector, uint32_t count, const void* bytes) override {
    return Within(sector, count) ? disk_.Write(first_ + sector, count, bytes) : EINVAL;
  }
  int Flush() override { return disk_.Flush(); }

 private:
  BlockDevice& disk_;
  uint64_t first_;
};
