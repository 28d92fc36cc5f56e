#include "host/image/partitions.h"

#include <cstdio>
#include <cstring>

#include "host/image/fat_geometry.h"
#include "host/image/little_endian.h"

namespace {

constexpr size_t TABLE_AT = 446;
constexpr size_t ENTRY_BYTES = 16;
constexpr unsigned PRIMARY_PARTITIONS = 4;
constexpr uint8_t ACTIVE = 0x80;
constexpr uint8_t GPT_PROTECTIVE = 0xEE;  // may claim every sector a 32-bit count can
constexpr uint8_t FAT_TYPES[] = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E};
// Drive C: lies in a primary partition of an MBR; a GPT's own partitions are never read.
constexpr const char* GPT_TABLE =
    "a GPT partition table, whose partitions are not read: drive C: is an MBR's primary "
    "FAT partition, or a bare FAT volume";

struct Partition {
  uint8_t status, type;
  uint64_t first, sectors;
};

Partition PartitionAt(const uint8_t* sector, unsigned number) {
  const uint8_t* entry = sector + TABLE_AT + (number - 1) * ENTRY_BYTES;
  return {entry[0], entry[4], Le32(entry + 8), Le32(entry + 12)};
}

bool IsFatType(uint8_t type) {
  for (const uint8_t fat : FAT_TYPES) {
    if (type == fat) return true;
  }
  return false;
}

bool Signed(const uint8_t* sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

// A signed sector whose four entries all have a valid status byte, one of them in use: an MBR,
// whether or not its entries then lie on the disk.
bool LooksLikeTable(const uint8_t* sector) {
  if (!Signed(sector)) return false;
  bool any = false;
  for (unsigned n = 1; n <= PRIMARY_PARTITIONS; ++n) {
    const Partition p = PartitionAt(sector, n);
    if (p.status != 0 && p.status != ACTIVE) return false;
    any = any || p.type != 0;
  }
  return any;
}

// An entry that claims sectors of the disk for a partition of its own; a GPT disk's protective
// entry is named apart.
bool Claims(const Partition& p) { return p.type != 0 && p.type != GPT_PROTECTIVE; }

// The place of the partition numbered n, or why it holds no volume.
std::string PlaceOf(const Partition& p, unsigned n, VolumePlace* place) {
  if (p.sectors == 0) {
    return "an MBR whose primary partition " + std::to_string(n) +
           " is empty: its entry gives it no sectors";
  }
  *place = {p.first, p.sectors};
  return "";
}

std::string Sectors(const Partition& p) {
  return "sectors " + std::to_string(p.first) + " to " + std::to_string(p.first + p.sectors - 1);
}

// What is wrong with an MBR's entries in use, or empty when each lies on the disk, apart from
// the others: a file written into one partition must never land in another.
std::string TableFault(const uint8_t* sector, uint64_t disk_sectors) {
  for (unsigned n = 1; n <= PRIMARY_PARTITIONS; ++n) {
    const Partition p = PartitionAt(sector, n);
    const std::string which = "an MBR whose primary partition " + std::to_string(n);
    if (!Claims(p)) continue;
    if (p.first == 0) return which + " starts at sector 0, on the partition table itself";
    if (p.first + p.sectors > disk_sectors) {
      return which + " runs past the end of the disk (" + Sectors(p) + ", on a disk of " +
             std::to_string(disk_sectors) + " sectors)";
    }
  }
  for (unsigned n = 1; n <= PRIMARY_PARTITIONS; ++n) {
    for (unsigned m = n + 1; m <= PRIMARY_PARTITIONS; ++m) {
      const Partition p = PartitionAt(sector, n), q = PartitionAt(sector, m);
      if (!Claims(p) || !Claims(q) || p.sectors == 0 || q.sectors == 0) continue;
      if (p.first < q.first + q.sectors && q.first < p.first + p.sectors) {
        return "an MBR whose primary partitions " + std::to_string(n) + " and " +
               std::to_string(m) + " overlap (" + Sectors(p) + ", and " + Sectors(q) + ")";
      }
    }
  }
  return "";
}

bool HasProtectiveEntry(const uint8_t* sector) {
  for (unsigned n = 1; n <= PRIMARY_PARTITIONS; ++n) {
    if (PartitionAt(sector, n).type == GPT_PROTECTIVE) return true;
  }
  return false;
}

std::string Hex(uint8_t byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

// What a disk that is no FAT volume and has no partition table holds, as far as its first
// sectors tell.
std::string WhatIsThere(BlockDevice& disk, const uint8_t* first) {
  uint8_t more[4 * BLOCK_SECTOR] = {};
  if (disk.Sectors() >= 4) disk.Read(0, 4, more);
  if (std::memcmp(more + 512, "EFI PART", 8) == 0) return GPT_TABLE;
  if (std::memcmp(first + 3, "NTFS    ", 8) == 0) return "an NTFS volume";
  if (std::memcmp(first + 3, "EXFAT   ", 8) == 0) return "an exFAT volume";
  if (more[1080] == 0x53 && more[1081] == 0xEF) return "an ext2/3/4 file system";
  if (LooksLikeFatBootSector(first)) return "a FAT boot sector whose numbers do not add up";
  bool zeros = true;
  for (size_t i = 0; i < BLOCK_SECTOR; ++i) zeros = zeros && first[i] == 0;
  if (zeros) return "a first sector of zeros";
  // What was found in words: a disk's bytes may be anybody's, and are never repeated.
  if (!Signed(first)) {
    return "no FAT volume and no partition table: its first sector lacks the boot signature "
           "55h AAh";
  }
  return "no FAT volume and no partition table: its first sector is signed, but is neither a FAT "
         "boot sector nor an MBR";
}

std::string Types(const uint8_t* sector) {
  std::string types;
  for (unsigned n = 1; n <= PRIMARY_PARTITIONS; ++n) {
    const uint8_t type = PartitionAt(sector, n).type;
    if (type != 0) types += (types.empty() ? "" : " ") + Hex(type) + "h";
  }
  return types;
}

}  // namespace

std::string FindVolume(BlockDevice& disk, std::optional<unsigned> partition, VolumePlace* place) {
  uint8_t first[BLOCK_SECTOR];
  if (disk.Sectors() == 0) return "an empty disk";
  if (const int error = disk.Read(0, 1, first)) {
    return std::string("the first sector cannot be read: ") + std::strerror(error);
  }
  FatGeometry geometry;
  const bool bare = ReadFatGeometry(first, disk.Sectors() * BLOCK_SECTOR, &geometry).empty();
  if (!LooksLikeTable(first) || (bare && !partition)) {
    if (!bare) return WhatIsThere(disk, first);
    if (partition) {
      return "a FAT volume without a partition table, so no partition " +
             std::to_string(*partition);
    }
    *place = {0, disk.Sectors()};
    return "";
  }
  if (std::string fault = TableFault(first, disk.Sectors()); !fault.empty()) return fault;
  if (partition) {
    if (*partition < 1 || *partition > PRIMARY_PARTITIONS) {
      return "an MBR, which has no primary partition " + std::to_string(*partition);
    }
    const Partition p = PartitionAt(first, *partition);
    if (p.type == 0) return "an MBR whose primary partition " + std::to_string(*partition) + " is empty";
    if (p.type == GPT_PROTECTIVE) return GPT_TABLE;  // the entry only guards the GPT
    return PlaceOf(p, *partition, place);
  }
  // The active FAT partition, else the first FAT one, as the PC's boot finds drive C:.
  std::optional<unsigned> chosen;
  for (unsigned n = 1; n <= PRIMARY_PARTITIONS; ++n) {
    const Partition p = PartitionAt(first, n);
    if (!IsFatType(p.type)) continue;
    if (p.status == ACTIVE) {
      chosen = n;
      break;
    }
    if (!chosen) chosen = n;
  }
  if (!chosen) {
    // The GPT's own partitions are no MBR's: a pure GPT disk is named as what it is.
    if (HasProtectiveEntry(first)) return GPT_TABLE;
    return "an MBR partition table with no FAT partition (types " + Types(first) + ")";
  }
  return PlaceOf(PartitionAt(first, *chosen), *chosen, place);
}
