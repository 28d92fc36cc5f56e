#include "host/image/fat_geometry.h"

#include "host/image/little_endian.h"

namespace {

// Below these cluster counts a volume is FAT12, then FAT16; from the second on, FAT32.
constexpr uint32_t FAT16_FEWEST_CLUSTERS = 4085;
constexpr uint32_t FAT32_FEWEST_CLUSTERS = 65525;
constexpr uint32_t FAT32_MOST_CLUSTERS = 0x0FFFFFF5;  // numbers above name bad or last clusters
constexpr uint16_t FAT32_NOT_MIRRORED = 0x80;  // in the extended flags
constexpr uint32_t LARGEST_CLUSTER_BYTES = 65536;
constexpr uint32_t DIRECTORY_ENTRY_BYTES = 32;

bool PowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

bool SectorSizeFits(uint32_t bytes) { return PowerOfTwo(bytes) && bytes >= 512 && bytes <= 4096; }

// The bytes a FAT of this type needs for the clusters, the two reserved entries included.
uint64_t FatBytesNeeded(FatType type, uint32_t clusters) {
  const uint64_t entries = uint64_t{clusters} + 2;
  switch (type) {
    case FatType::FAT12: return (entries * 3 + 1) / 2;
    case FatType::FAT16: return entries * 2;
    case FatType::FAT32: return entries * 4;
  }
  return 0;
}

}  // namespace

bool LooksLikeFatBootSector(const uint8_t* boot) {
  const bool jump = boot[0] == 0xEB || boot[0] == 0xE9;
  return jump && SectorSizeFits(Le16(boot + 11)) && boot[13] != 0 && Le16(boot + 14) != 0 &&
         boot[16] != 0;
}

std::string ReadFatGeometry(const uint8_t* boot, uint64_t volume_bytes, FatGeometry* geometry) {
  FatGeometry g;
  if (!LooksLikeFatBootSector(boot)) return "no FAT boot sector";
  g.sector_bytes = Le16(boot + 11);
  g.cluster_sectors = boot[13];
  g.reserved_sectors = Le16(boot + 14);
  g.fats = boot[16];
  g.root_entries = Le16(boot + 17);
  g.total_sectors = Le16(boot + 19) != 0 ? Le16(boot + 19) : Le32(boot + 32);
  const uint32_t fat16_sectors = Le16(boot + 22);
  g.fat_sectors = fat16_sectors != 0 ? fat16_sectors : Le32(boot + 36);
  if (!PowerOfTwo(g.cluster_sectors) || g.ClusterBytes() > LARGEST_CLUSTER_BYTES) {
    return "a cluster of " + std::to_string(g.cluster_sectors) + " sectors";
  }
  if (g.fats > 2) return std::to_string(g.fats) + " copies of the FAT";
  if (g.fat_sectors == 0) return "a FAT of no sectors";
  if (g.total_sectors == 0) return "a volume of no sectors";
  if (uint64_t{g.total_sectors} * g.sector_bytes > volume_bytes) {
    return "a volume of " + std::to_string(g.total_sectors) + " sectors in a space of " +
           std::to_string(volume_bytes / g.sector_bytes);
  }
  g.root_sectors = (g.root_entries * DIRECTORY_ENTRY_BYTES + g.sector_bytes - 1) / g.sector_bytes;
  g.root_first_sector = g.reserved_sectors + g.fats * g.fat_sectors;
  const uint64_t data_first = uint64_t{g.root_first_sector} + g.root_sectors;
  if (data_first + g.cluster_sectors > g.total_sectors) {
    return "no room for data behind the FAT and the root directory";
  }
  g.data_first_sector = static_cast<uint32_t>(data_first);
  g.clusters = (g.total_sectors - g.data_first_sector) / g.cluster_sectors;
  g.type = g.clusters < FAT16_FEWEST_CLUSTERS   ? FatType::FAT12
           : g.clusters < FAT32_FEWEST_CLUSTERS ? FatType::FAT16
                                                : FatType::FAT32;
  if (g.type == FatType::FAT32) {
    if (g.root_entries != 0 || fat16_sectors != 0) return "FAT32 with a fixed root directory";
    if (Le16(boot + 42) != 0) return "FAT32 of an unknown version";
    if (g.clusters > FAT32_MOST_CLUSTERS) return "more clusters than FAT32 can number";
    // Only one copy is kept when mirroring is off; every copy is written here.
    if (Le16(boot + 40) & FAT32_NOT_MIRRORED) return "FAT32 whose FAT copies are not mirrored";
    g.root_cluster = Le32(boot + 44);
    if (g.root_cluster < 2 || g.root_cluster > g.clusters + 1) {
      return "a root directory at cluster " + std::to_string(g.root_cluster);
    }
    const uint32_t fsinfo = Le16(boot + 48);
    g.fsinfo_sector = fsinfo != 0 && fsinfo < g.reserved_sectors ? fsinfo : 0;
  } else if (g.root_entries == 0) {
    return "no root directory";
  }
  // A FAT too short for the clusters would lead chains into other structures.
  if (FatBytesNeeded(g.type, g.clusters) > uint64_t{g.fat_sectors} * g.sector_bytes) {
    return "a FAT too short for its " + std::to_string(g.clusters) + " clusters";
  }
  *geometry = g;
  return "";
}
