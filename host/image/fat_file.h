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

// Both keep the bytes their buffer holds beyond the requests made as the DOS services' spans: the
// bytes not yet read, the room left in the clusters taken.
class FatReader : public DriveFile {
 public:
  FatReader(FatVolume& volume, uint32_t first_cluster, uint32_t size);
  int Read(void* buffer, uint16_t count, uint16_t* done) override;
  int Write(const void*, uint16_t, uint16_t* done) override;
  int Close() override { return 0; }
  void Abandon() override {}

 private:
  int Fill();
  char* Bytes() { return reinterpret_cast<char*>(buffer_.data()); }

  FatVolume& volume_;
  uint32_t next_cluster_;  // the first cluster not yet in the buffer
  uint32_t size_;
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
  char* Bytes() { return reinterpret_cast<char*>(buffer_.data()); }
  // The file's length: size_, and what was put in the room since it was counted.
  uint32_t Size() const { return size_ + static_cast<uint32_t>(held_room.next - counted_); }
  // Counts what was put in the room into size_.
  void Settle() {
    size_ = Size();
    counted_ = held_room.next;
  }
  // The room from the file's end to the end of the clusters taken, or of the largest FAT file.
  void OpenRoom();
  void CloseRoom() { held_room.end = held_room.next; }
  int Failed(int error) {
    CloseRoom();
    return failed_ = error;
  }

  FatVolume& volume_;
  EntrySlot slot_;
  bool replacing_;
  uint16_t attributes_;
  uint32_t first_ = 0, last_ = 0;  // the new chain
  uint32_t size_ = 0;              // the file's length when the room was last counted
  char* counted_ = nullptr;        // the room's next byte then
  uint64_t room_ = 0;              // the bytes the clusters taken so far hold
  std::vector<uint32_t> pending_;  // the clusters whose bytes are in the buffer
  std::vector<uint8_t> buffer_;
  int failed_ = 0;                 // the error a write met; the file never takes its place then
  bool done_ = false;
};
