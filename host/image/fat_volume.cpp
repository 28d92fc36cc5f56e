#include "host/image/fat_volume.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/image/little_endian.h"
#include "host/linux/stop_signals.h"

namespace {

constexpr uint32_t FSINFO_LEAD = 0x41615252;
constexpr uint32_t FSINFO_STRUCTURE = 0x61417272;
constexpr uint32_t FSINFO_TRAIL = 0xAA550000;
constexpr uint32_t FSINFO_FREE_AT = 488;
constexpr uint32_t UNKNOWN_COUNT = 0xFFFFFFFF;
constexpr uint32_t FAT32_ENTRY_BITS = 0x0FFFFFFF;  // the top four bits are kept as found
constexpr uint32_t HEAL_CHUNK_SECTORS = 64;
// Sectors of the FAT kept read at most; beyond, the unchanged ones are let go, so that a walk
// over a volume's whole FAT holds no memory in proportion to it.
constexpr size_t MOST_CACHED_FAT_SECTORS = 4096;

}  // namespace

FatVolume::FatVolume(BlockDevice& device, const FatGeometry& geometry)
    : device_(device),
      geometry_(geometry),
      device_sectors_per_sector_(geometry.sector_bytes / BLOCK_SECTOR) {}

std::unique_ptr<FatVolume> FatVolume::Open(BlockDevice& device, std::string* refusal) {
  uint8_t boot[BOOT_SECTOR_BYTES];
  if (const int error = device.Read(0, 1, boot)) {
    *refusal = std::string("the boot sector cannot be read: ") + std::strerror(error);
    return nullptr;
  }
  FatGeometry geometry;
  *refusal = ReadFatGeometry(boot, device.Sectors() * BLOCK_SECTOR, &geometry);
  if (!refusal->empty()) return nullptr;
  std::unique_ptr<FatVolume> volume(new FatVolume(device, geometry));
  if (geometry.type == FatType::FAT32 && geometry.fsinfo_sector != 0) {
    std::vector<uint8_t> info(geometry.sector_bytes);
    if (const int error = volume->ReadSectors(geometry.fsinfo_sector, 1, info.data())) {
      *refusal = std::string("the FSInfo sector cannot be read: ") + std::strerror(error);
      return nullptr;
    }
    const bool signed_ok = Le32(&info[0]) == FSINFO_LEAD && Le32(&info[484]) == FSINFO_STRUCTURE &&
                           Le32(&info[508]) == FSINFO_TRAIL;
    const uint32_t count = Le32(&info[FSINFO_FREE_AT]);
    if (!signed_ok) {
      volume->geometry_.fsinfo_sector = 0;  // not ours to keep
    } else if (count <= geometry.clusters) {
      volume->free_count_ = count;
      volume->count_on_disk_ = true;
      const uint32_t hint = Le32(&info[492]);
      if (volume->IsCluster(hint)) volume->search_from_ = hint;
    }
  }
  return volume;
}

int FatVolume::ReadSectors(uint32_t sector, uint32_t count, void* bytes) {
  if (uint64_t{sector} + count > geometry_.total_sectors) return EIO;
  if (const int error = StopError()) return error;  // every long walk reads as it goes
  return device_.Read(uint64_t{sector} * device_sectors_per_sector_,
                      count * device_sectors_per_sector_, bytes);
}

int FatVolume::WriteSectors(uint32_t sector, uint32_t count, const void* bytes) {
  if (uint64_t{sector} + count > geometry_.total_sectors) return EIO;
  return device_.Write(uint64_t{sector} * device_sectors_per_sector_,
                       count * device_sectors_per_sector_, bytes);
}

int FatVolume::ReadClusters(uint32_t cluster, uint32_t count, void* bytes) {
  if (!IsCluster(cluster) || cluster - 2 + uint64_t{count} > geometry_.clusters) return EIO;
  return ReadSectors(geometry_.ClusterSector(cluster), count * geometry_.cluster_sectors, bytes);
}

int FatVolume::WriteClusters(uint32_t cluster, uint32_t count, const void* bytes) {
  if (!IsCluster(cluster) || cluster - 2 + uint64_t{count} > geometry_.clusters) return EIO;
  return WriteSectors(geometry_.ClusterSector(cluster), count * geometry_.cluster_sectors, bytes);
}

int FatVolume::FatSector(uint32_t index, std::vector<uint8_t>** sector) {
  auto found = fat_.find(index);
  if (found == fat_.end()) {
    if (fat_.size() >= MOST_CACHED_FAT_SECTORS) {
      std::erase_if(fat_, [this](const auto& held) { return !dirty_.contains(held.first); });
    }
    std::vector<uint8_t> bytes(geometry_.sector_bytes);
    if (const int error = ReadSectors(geometry_.reserved_sectors + index, 1, bytes.data())) {
      return error;
    }
    found = fat_.emplace(index, std::move(bytes)).first;
  }
  *sector = &found->second;
  return 0;
}

int FatVolume::FatByte(uint32_t offset, uint8_t* byte) {
  std::vector<uint8_t>* sector;
  if (const int error = FatSector(offset / geometry_.sector_bytes, &sector)) return error;
  *byte = (*sector)[offset % geometry_.sector_bytes];
  return 0;
}

int FatVolume::SetFatByte(uint32_t offset, uint8_t byte) {
  std::vector<uint8_t>* sector;
  const uint32_t index = offset / geometry_.sector_bytes;
  if (const int error = FatSector(index, &sector)) return error;
  (*sector)[offset % geometry_.sector_bytes] = byte;
  dirty_.insert(index);
  return 0;
}

int FatVolume::EntryBytes(uint32_t cluster, uint8_t* bytes, uint32_t* offset, int* count) {
  *count = geometry_.type == FatType::FAT32 ? 4 : 2;
  *offset = geometry_.type == FatType::FAT12 ? cluster + cluster / 2 : cluster * *count;
  for (int i = 0; i < *count; ++i) {
    if (const int error = FatByte(*offset + i, &bytes[i])) return error;
  }
  return 0;
}

int FatVolume::Entry(uint32_t cluster, uint32_t* value) {
  if (const int error = StopError()) return error;  // and walks over the FAT read so far
  uint8_t b[4] = {};
  uint32_t offset;
  int entry_bytes;
  if (const int error = EntryBytes(cluster, b, &offset, &entry_bytes)) return error;
  switch (geometry_.type) {
    case FatType::FAT12:
      *value = cluster & 1 ? Le16(b) >> 4 : Le16(b) & 0xFFF;
      break;
    case FatType::FAT16: *value = Le16(b); break;
    case FatType::FAT32: *value = Le32(b) & FAT32_ENTRY_BITS; break;
  }
  return 0;
}

int FatVolume::SetEntry(uint32_t cluster, uint32_t value) {
  uint8_t b[4] = {};
  uint32_t offset;
  int entry_bytes;
  if (const int error = EntryBytes(cluster, b, &offset, &entry_bytes)) return error;
  switch (geometry_.type) {
    case FatType::FAT12: {
      // Two entries share the middle byte of every three.
      const uint16_t old = Le16(b);
      PutLe16(b, cluster & 1 ? static_cast<uint16_t>((old & 0x000F) | value << 4)
                             : static_cast<uint16_t>((old & 0xF000) | (value & 0xFFF)));
      break;
    }
    case FatType::FAT16: PutLe16(b, static_cast<uint16_t>(value)); break;
    case FatType::FAT32: PutLe32(b, (Le32(b) & ~FAT32_ENTRY_BITS) | (value & FAT32_ENTRY_BITS)); break;
  }
  for (int i = 0; i < entry_bytes; ++i) {
    if (const int error = SetFatByte(offset + i, b[i])) return error;
  }
  return 0;
}

uint32_t FatVolume::EndOfChain() const {
  switch (geometry_.type) {
    case FatType::FAT12: return 0xFFF;
    case FatType::FAT16: return 0xFFFF;
    case FatType::FAT32: return FAT32_ENTRY_BITS;
  }
  return 0;
}

int FatVolume::Next(uint32_t cluster, uint32_t* next) {
  if (!IsCluster(cluster)) return EIO;
  uint32_t value;
  if (const int error = Entry(cluster, &value)) return error;
  // Values from the bad-cluster mark's successor up end the chain.
  if (value >= EndOfChain() - 7) {
    *next = 0;
    return 0;
  }
  if (!IsCluster(value)) return EIO;
  *next = value;
  return 0;
}

int FatVolume::Allocate(uint32_t* cluster) {
  const uint32_t first = 2, last = geometry_.clusters + 1;
  uint32_t candidate = std::clamp(search_from_, first, last);
  for (uint32_t tried = 0; tried < geometry_.clusters; ++tried) {
    uint32_t value;
    if (const int error = Entry(candidate, &value)) return error;
    if (value == 0) {
      if (const int error = SetEntry(candidate, EndOfChain())) return error;
      *cluster = candidate;
      search_from_ = candidate == last ? first : candidate + 1;
      if (free_count_ && *free_count_ > 0) --*free_count_;
      return 0;
    }
    candidate = candidate == last ? first : candidate + 1;
  }
  return ENOSPC;
}

int FatVolume::Link(uint32_t previous, uint32_t cluster) {
  if (!IsCluster(previous) || !IsCluster(cluster)) return EIO;
  return SetEntry(previous, cluster);
}

int FatVolume::FreeChain(uint32_t first) {
  uint32_t cluster = first;
  for (uint32_t steps = 0; cluster != 0 && steps < geometry_.clusters; ++steps) {
    uint32_t next;
    if (const int error = Next(cluster, &next)) return error;
    if (const int error = SetEntry(cluster, 0)) return error;
    if (free_count_) ++*free_count_;
    cluster = next;
  }
  return 0;
}

int FatVolume::Commit() {
  for (uint32_t copy = 0; copy < geometry_.fats; ++copy) {
    const uint32_t start = geometry_.reserved_sectors + copy * geometry_.fat_sectors;
    for (uint32_t index : dirty_) {
      if (const int error = WriteSectors(start + index, 1, fat_.at(index).data())) return error;
    }
  }
  dirty_.clear();
  return 0;
}

int FatVolume::HealCopies() {
  const uint32_t bytes = HEAL_CHUNK_SECTORS * geometry_.sector_bytes;
  std::vector<uint8_t> first(bytes), other(bytes);
  bool healed = false;
  for (uint32_t at = 0; at < geometry_.fat_sectors; at += HEAL_CHUNK_SECTORS) {
    const uint32_t count = std::min(HEAL_CHUNK_SECTORS, geometry_.fat_sectors - at);
    const uint32_t length = count * geometry_.sector_bytes;
    if (const int error = ReadSectors(geometry_.reserved_sectors + at, count, first.data())) {
      return error;
    }
    for (uint32_t copy = 1; copy < geometry_.fats; ++copy) {
      const uint32_t sector = geometry_.reserved_sectors + copy * geometry_.fat_sectors + at;
      if (const int error = ReadSectors(sector, count, other.data())) return error;
      if (std::memcmp(first.data(), other.data(), length) == 0) continue;
      if (const int error = WriteSectors(sector, count, first.data())) return error;
      healed = true;
    }
  }
  return healed ? Flush() : 0;
}

int FatVolume::WriteFreeCount(uint32_t count) {
  std::vector<uint8_t> info(geometry_.sector_bytes);
  if (const int error = ReadSectors(geometry_.fsinfo_sector, 1, info.data())) return error;
  PutLe32(&info[FSINFO_FREE_AT], count);
  if (const int error = WriteSectors(geometry_.fsinfo_sector, 1, info.data())) return error;
  return Flush();
}

int FatVolume::CountFree() {
  uint32_t free = 0;
  for (uint32_t cluster = 2; cluster <= geometry_.clusters + 1; ++cluster) {
    uint32_t value;
    if (const int error = Entry(cluster, &value)) return error;
    free += value == 0;
  }
  free_count_ = free;
  return 0;
}

int FatVolume::BeginChange() {
  if (!healed_) {
    if (const int error = HealCopies()) return error;
    // A count a stopped task left unknown is made true again by the first change.
    if (geometry_.fsinfo_sector != 0 && !free_count_) {
      if (const int error = CountFree()) return error;
    }
    healed_ = true;
  }
  if (!count_on_disk_) return 0;
  if (const int error = WriteFreeCount(UNKNOWN_COUNT)) return error;
  count_on_disk_ = false;
  return 0;
}

int FatVolume::EndChange() {
  // Clusters taken for a file still being written are in the count but not yet on the disk.
  if (!free_count_ || count_on_disk_ || !dirty_.empty()) return 0;
  if (const int error = WriteFreeCount(*free_count_)) return error;
  count_on_disk_ = true;
  return 0;
}
