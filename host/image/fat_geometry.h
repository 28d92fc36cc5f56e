// The layout of a FAT volume, read from its boot sector and checked before anything on the
// volume is trusted: a volume whose numbers do not add up is refused, never half written.
#pragma once
#include <cstdint>
#include <string>

enum class FatType { FAT12, FAT16, FAT32 };

struct FatGeometry {
  FatType type = FatType::FAT16;
  uint32_t sector_bytes = 512;     // the volume's own sector, 512 to 4096 bytes
  uint32_t cluster_sectors = 1;
  uint32_t reserved_sectors = 1;   // the boot sector and, on FAT32, FSInfo and the backup
  uint32_t fats = 2;               // copies of the FAT, kept equal
  uint32_t fat_sectors = 0;        // sectors of each copy
  uint64_t fat_used_bytes = 0;     // of each copy, the bytes that hold the clusters' entries
  uint32_t fat_used_sectors = 0;   // the sectors those bytes fill
  uint32_t root_entries = 0;       // FAT12 and FAT16: the fixed root directory's entries
  uint32_t root_first_sector = 0;  // FAT12 and FAT16: where that root directory starts
  uint32_t root_sectors = 0;
  uint32_t data_first_sector = 0;  // cluster 2 starts here
  uint32_t clusters = 0;           // data clusters, numbered 2 to clusters + 1
  uint32_t total_sectors = 0;
  uint32_t root_cluster = 0;       // FAT32: the root directory's first cluster
  uint32_t fsinfo_sector = 0;      // FAT32: the FSInfo sector, 0 for none
  uint32_t backup_boot_sector = 0; // FAT32: the boot sector's copy, 0 for none

  uint32_t ClusterBytes() const { return sector_bytes * cluster_sectors; }
  uint32_t ClusterSector(uint32_t cluster) const {
    return data_first_sector + (cluster - 2) * cluster_sectors;
  }
  // The first sector of FAT copy (0 for the first).
  uint32_t FatStart(uint32_t copy) const { return reserved_sectors + copy * fat_sectors; }
};

constexpr uint32_t BOOT_SECTOR_BYTES = 512;

// Whether the sector reads as a FAT boot sector at all: a jump and a plausible sector size.
bool LooksLikeFatBootSector(const uint8_t* boot);

// Reads the geometry of a volume of volume_bytes whose first 512 bytes are boot; empty, or what
// does not add up, in a few words. Every region (the reserved sectors, each FAT copy, the fixed
// root, the data clusters) lies inside the volume, apart from the others.
std::string ReadFatGeometry(const uint8_t* boot, uint64_t volume_bytes, FatGeometry* geometry);
