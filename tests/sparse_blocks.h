// A disk in memory that keeps only the sectors written to it, the rest reading as one background
// byte: a volume of terabytes costs what its structures do. It counts what is asked of it.
#pragma once
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>

#include "host/image/block_device.h"

class SparseBlocks : public BlockDevice {
 public:
  using Sector = std::array<uint8_t, BLOCK_SECTOR>;

  explicit SparseBlocks(uint64_t sectors, uint8_t background = 0) : background_(background) {
    sectors_ = sectors;
  }

  int Read(uint64_t sector, uint32_t count, void* bytes) override {
    if (!Within(sector, count)) return EINVAL;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* to = static_cast<uint8_t*>(bytes) + size_t{i} * BLOCK_SECTOR;
      const auto held = sectors.find(sector + i);
      if (held == sectors.end()) std::memset(to, background_, BLOCK_SECTOR);
      else std::memcpy(to, held->second.data(), BLOCK_SECTOR);
    }
    sectors_read += count;
    if (on_read) on_read();
    return 0;
  }
  int Write(uint64_t sector, uint32_t count, const void* bytes) override {
    if (!Within(sector, count)) return EINVAL;
    for (uint32_t i = 0; i < count; ++i) {
      std::memcpy(Held(sector + i).data(), static_cast<const uint8_t*>(bytes) + size_t{i} * BLOCK_SECTOR,
                  BLOCK_SECTOR);
    }
    sectors_written += count;
    return 0;
  }
  int Flush() override { return 0; }

  // Bytes at any byte offset, as a test lays out a volume.
  void Put(uint64_t offset, const void* bytes, size_t length) {
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    while (length > 0) {
      const size_t at = offset % BLOCK_SECTOR, n = std::min(length, BLOCK_SECTOR - at);
      std::memcpy(Held(offset / BLOCK_SECTOR).data() + at, from, n);
      offset += n, from += n, length -= n;
    }
  }

  std::map<uint64_t, Sector> sectors;  // the sectors written, by number
  uint64_t sectors_read = 0, sectors_written = 0;
  std::function<void()> on_read;  // called after each read

 private:
  Sector& Held(uint64_t sector) {
    auto [held, added] = sectors.try_emplace(sector);
    if (added) held->second.fill(background_);
    return held->second;
  }

  uint8_t background_;
};
