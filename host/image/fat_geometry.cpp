#include "host/image/fat_geometry.h"

#include <cstddef>

#include "host/image/little_endian.h"

namespace {

// Below these cluster counts a volume is FAT12, then FAT16; from the second on, FAT32.
constexpr uint32_t FAT16_FEWEST_CLUSTERS = 4085;
constexpr uint32_t FAT32_FEWEST_CLUSTERS = 65525;
constexpr uint32_t FAT32_MOST_CLUSTERS = 0x0FFFFFF5;  // numbers above name bad or last clusters
constexpr uint16_t FAT32_NOT_MIRRORED = 0x80;  // in the extended flags
constexpr uint32_t LARGEST_CLUSTER_BYTES = 65536;
constexpr uint32_t ENTRY_BYTES = 32;  // of a directory entry
constexpr uint32_t NO_SECTOR = 0xFFFF;  // FAT32's FSInfo or backup field: there is none

// Where the boot sector keeps its numbers.
namespace bpb {
constexpr size_t SECTOR_BYTES = 11;
constexpr size_t CLUSTER_SECTORS = 13;
constexpr size_t RESERVED_SECTORS = 14;
constexpr size_t FATS = 16;
constexpr size_t ROOT_ENTRIES = 17;
constexpr size_t TOTAL_SECTORS_16 = 19;
constexpr size_t FAT_SECTORS_16 = 22;
constexpr size_t TOTAL_SECTORS_32 = 32;
constexpr size_t FAT_SECTORS_32 = 36;
constexpr size_t FAT32_FLAGS = 40;
constexpr size_t FAT32_VERSION = 42;
constexpr size_t FAT32_ROOT_CLUSTER = 44;
constexpr size_t FAT32_FSINFO = 48;
constexpr size_t FAT32_BACKUP_BOOT = 50;
}  // namespace bpb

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

// FAT32's FSInfo sector and the boot sector's backup: each none, or a reserved sector of its
// own behind the boot sector, so that a free count written never lands on another structure.
std::string ReadReservedSectors(const uint8_t* boot, FatGeometry* g) {
  const uint32_t fsinfo = Le16(boot + bpb::FAT32_FSINFO);
  const uint32_t backup = Le16(boot + bpb::FAT32_BACKUP_BOOT);
  for (const uint32_t sector : {fsinfo, backup}) {
    if (sector == 0 || sector == NO_SECTOR || sector < g->reserved_sectors) continue;
    return std::string(sector == fsinfo ? "an FSInfo" : "a backup boot") + " sector at " +
           std::to_string(sector) + ", outside the " + std::to_string(g->reserved_sectors) +
           " reserved sectors";
  }
  const bool has_fsinfo = fsinfo != 0 && fsinfo != NO_SECTOR;
  if (has_fsinfo && fsinfo == backup) {
    return "the FSInfo sector and the backup boot sector both at " + std::to_string(fsinfo);
  }
  g->fsinfo_sector = has_fsinfo ? fsinfo : 0;
  g->backup_boot_sector = backup != NO_SECTOR ? backup : 0;
  return "";
}

}  // namespace

bool LooksLikeFatBootSector(const uint8_t* boot) {
  const bool jump = boot[0] == 0xEB || boot[0] == 0xE9;
  return jump && SectorSizeFits(Le16(boot + bpb::SECTOR_BYTES)) && boot[bpb::CLUSTER_SECTORS] != 0 &&
         Le16(boot + bpb::RESERVED_SECTORS) != 0 && boot[bpb::FATS] != 0;
}

std::string ReadFatGeometry(const uint8_t* boot, uint64_t volume_bytes, FatGeometry* geometry) {
  FatGeometry g;
  if (!LooksLikeFatBootSector(boot)) return "no FAT boot sector";
  g.sector_bytes = Le16(boot + bpb::SECTOR_BYTES);
  g.cluster_sectors = boot[bpb::CLUSTER_SECTORS];
  g.reserved_sectors = Le16(boot + bpb::RESERVED_SECTORS);
  g.fats = boot[bpb::FATS];
  g.root_entries = Le16(boot + bpb::ROOT_ENTRIES);
  const uint32_t total16 = Le16(boot + bpb::TOTAL_SECTORS_16);
  g.total_sectors = total16 != 0 ? total16 : Le32(boot + bpb::TOTAL_SECTORS_32);
  const uint32_t fat16_sectors = Le16(boot + bpb::FAT_SECTORS_16);
  g.fat_sectors = fat16_sectors != 0 ? fat16_sectors : Le32(boot + bpb::FAT_SECTORS_32);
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
  // Each region starts where the one before ends, summed in 64 bits so that no claimed size
  // wraps round onto a plausible layout; each must end inside the volume.
  const uint64_t fats_end = uint64_t{g.reserved_sectors} + uint64_t{g.fats} * g.fat_sectors;
  if (fats_end > g.total_sectors) {
    return std::to_string(g.fats) + " FAT copies of " + std::to_string(g.fat_sectors) +
           " sectors in a volume of " + std::to_string(g.total_sectors);
  }
  g.root_sectors = (g.root_entries * ENTRY_BYTES + g.sector_bytes - 1) / g.sector_bytes;
  g.root_first_sector = static_cast<uint32_t>(fats_end);
  const uint64_t data_first = fats_end + g.root_sectors;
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
    if (Le16(boot + bpb::FAT32_VERSION) != 0) return "FAT32 of an unknown version";
    if (g.clusters > FAT32_MOST_CLUSTERS) return "more clusters than FAT32 can number";
    // Only one copy is kept when mirroring is off; every copy is written here.
    if (Le16(boot + bpb::FAT32_FLAGS) & FAT32_NOT_MIRRORED) {
      return "FAT32 whose FAT copies are not mirrored";
    }
    g.root_cluster = Le32(boot + bpb::FAT32_ROOT_CLUSTER);
    if (g.root_cluster < 2 || g.root_cluster > g.clusters + 1) {
      return "a root directory at cluster " + std::to_string(g.root_cluster);
    }
    if (std::string why = ReadReservedSectors(boot, &g); !why.empty()) return why;
  } else if (g.root_entries == 0) {
    return "no root directory";
  }
  // A FAT too short for the clusters would lead chains into other structures.
  const uint64_t needed = FatBytesNeeded(g.type, g.clusters);
  if (needed > uint64_t{g.fat_sectors} * g.sector_bytes) {
    return "a FAT too short for its " + std::to_string(g.clusters) + " clusters";
  }
  g.fat_used_bytes = needed;
  g.fat_used_sectors = static_cast<uint32_t>((needed + g.sector_bytes - 1) / g.sector_bytes);
  *geometry = g;
  return "";
}
