// A file of a FAT volume open for reading or being written. Its bytes pass through one buffer
// of whole clusters, at least 32 KiB, read or written in runs of adjacent clusters.
#pragma once
#include <cstdint>
#include <vector>

#include "host/drive/drive.h"
#include "host/image/fat_volume.h"

// Where a directory entry is on the volume: its directory and its index there.
struct EntrySlot {
  uint32_t place;
  size_t index;
};

class FatReader : public DriveFile {
 public:
  FatReader(FatVolume& volume, uint32_t first_cluster, uint32_t size);
  int Read(void* buffer, uint16_t count, uint16_t* done) override;
  int Write(const void*, uint16_t, uint16_t* done) override;
  int Close() override { return 0; }
  void Abandon() override {}

 private:
  int Fill();

  FatVolume& volume_;
  uint32_t next_cluster_;  // the first cluster not yet in the buffer
  uint32_t size_;
  uint32_t position_ = 0;
  std::vector<uint8_t> buffer_;
  uint32_t buffer_start_ = 0;  // the file offset of buffer_[0]
  uint32_t buffer_length_ = 0;
};

class FatWriter : public DriveFile {
 public:
  // A new file's entry, or the entry of the file it replaces when replacing is set.
  FatWriter(FatVolume& volume, EntrySlot slot, bool replacing, uint16_t attributes);
  int Read(void*, uint16_t, uint16_t* done) override;
  int Write(const void* bytes, uint16_t count, uint16_t* done) override;
  int Close() override;
  void Abandon() override;

 private:
  int TakeCluster();
  int WriteBuffer();
  int PointEntryAtFile();

  FatVolume& volume_;
  EntrySlot slot_;
  bool replacing_;
  uint16_t attributes_;
  uint32_t first_ = 0, last_ = 0;  // the new chain
  uint32_t size_ = 0;
  uint64_t room_ = 0;              // the bytes the clusters taken so far hold
  std::vector<uint32_t> pending_;  // the clusters whose bytes are in the buffer
  std::vector<uint8_t> buffer_;
  int failed_ = 0;                 // the error a write met; the file never takes its place then
  bool done_ = false;
};
