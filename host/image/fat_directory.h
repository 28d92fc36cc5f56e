// A FAT directory read whole into memory: the fixed root of FAT12 and FAT16, or a chain of
// clusters. Each change goes back to the disk one sector at a time, the sector that holds it.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/drive/drive.h"
#include "host/image/fat_volume.h"

constexpr uint32_t ENTRY_BYTES = 32;
constexpr uint32_t FIXED_ROOT = 0;  // the place of FAT12's and FAT16's root directory

// The fields of a 32-byte directory entry.
namespace entry_field {
constexpr size_t ATTRIBUTES = 11;
constexpr size_t CREATED_TIME = 14;
constexpr size_t CREATED_DATE = 16;
constexpr size_t ACCESSED_DATE = 18;
constexpr size_t CLUSTER_HIGH = 20;
constexpr size_t WRITTEN_TIME = 22;
constexpr size_t WRITTEN_DATE = 24;
constexpr size_t CLUSTER_LOW = 26;
constexpr size_t SIZE = 28;
}  // namespace entry_field

constexpr uint8_t FREE_ENTRY = 0x00;     // this entry and every one behind it are unused
constexpr uint8_t DELETED_ENTRY = 0xE5;
constexpr uint8_t LONG_NAME_ATTRIBUTES = 0x0F;

uint32_t FirstCluster(const uint8_t* entry, FatType type);
void SetFirstCluster(uint8_t* entry, uint32_t cluster, FatType type);
DriveEntry ToDriveEntry(const uint8_t* entry);

class FatDirectory {
 public:
  // place: the directory's first cluster, or FIXED_ROOT.
  int Load(FatVolume& volume, uint32_t place);

  uint32_t Place() const { return place_; }
  size_t Count() const { return bytes_.size() / ENTRY_BYTES; }
  uint8_t* Entry(size_t index) { return &bytes_[index * ENTRY_BYTES]; }
  const uint8_t* Entry(size_t index) const { return &bytes_[index * ENTRY_BYTES]; }

  // The entries DOS sees: files and directories, not long-name parts, deleted entries, the
  // volume label, "." or "..".
  std::vector<size_t> Visible() const;
  // The visible entry of that name, ASCII letters matched without regard to case.
  std::optional<size_t> Find(std::string_view name) const;
  // The first entry free for a new name, if any.
  std::optional<size_t> FreeSlot() const;
  // The long-name entries that belong to the entry at index, nearest first.
  std::vector<size_t> LongNameParts(size_t index) const;
  // A chained directory one cluster longer, its new entries free; ENOSPC for the fixed root.
  int Grow(FatVolume& volume);

  // Whether no entry in use can follow the one at index: it is the directory's last, or the
  // next is the end marker.
  bool LastInUse(size_t index) const {
    return index + 1 >= Count() || Entry(index + 1)[0] == FREE_ENTRY;
  }
  // The directory's sector that holds the entry at index.
  size_t SectorOf(size_t index) const { return index * ENTRY_BYTES / sector_bytes_; }

  // Writes the sector that holds the entry at index back to the disk.
  int WriteBack(FatVolume& volume, size_t index);

 private:
  bool Visible(size_t index) const;

  uint32_t place_ = FIXED_ROOT;
  uint32_t sector_bytes_ = 512;
  std::vector<uint32_t> sectors_;  // the volume sector of each sector of the directory
  std::vector<uint8_t> bytes_;
};
