#include "host/image/fat_directory.h"

#include <cerrno>

#include "host/dos.h"
#include "host/image/fat_names.h"
#include "host/image/in_runs.h"
#include "host/image/little_endian.h"
#include "host/drive/code_pages.h"

uint32_t FirstCluster(const uint8_t* entry, FatType type) {
  const uint32_t high = type == FatType::FAT32 ? Le16(entry + entry_field::CLUSTER_HIGH) : 0;
  return high << 16 | Le16(entry + entry_field::CLUSTER_LOW);
}

void SetFirstCluster(uint8_t* entry, uint32_t cluster, FatType type) {
  if (type == FatType::FAT32) {
    PutLe16(entry + entry_field::CLUSTER_HIGH, static_cast<uint16_t>(cluster >> 16));
  }
  PutLe16(entry + entry_field::CLUSTER_LOW, static_cast<uint16_t>(cluster));
}

DriveEntry ToDriveEntry(const uint8_t* entry) {
  DriveEntry drive_entry;
  drive_entry.name = ShortNameText(entry);
  drive_entry.attributes = entry[entry_field::ATTRIBUTES];
  const bool directory = drive_entry.attributes & ATTR_DIRECTORY;
  drive_entry.size = directory ? 0 : Le32(entry + entry_field::SIZE);
  drive_entry.time = Le16(entry + entry_field::WRITTEN_TIME);
  drive_entry.date = Le16(entry + entry_field::WRITTEN_DATE);
  return drive_entry;
}

int FatDirectory::Load(FatVolume& volume, uint32_t place) {
  const FatGeometry& g = volume.Geometry();
  place_ = place;
  sector_bytes_ = g.sector_bytes;
  sectors_.clear();
  if (place == FIXED_ROOT) {
    for (uint32_t i = 0; i < g.root_sectors; ++i) sectors_.push_back(g.root_first_sector + i);
  } else {
    // No directory is longer than DOS's limit, so a chain that runs past it, looping or not, is
    // refused there: what is kept of it never grows with the volume.
    const size_t most_sectors = MOST_DIRECTORY_ENTRIES * ENTRY_BYTES / g.sector_bytes;
    for (uint32_t cluster = place; cluster != 0;) {
      if (sectors_.size() + g.cluster_sectors > most_sectors) return EIO;
      for (uint32_t i = 0; i < g.cluster_sectors; ++i) {
        sectors_.push_back(g.ClusterSector(cluster) + i);
      }
      if (const int error = volume.Next(cluster, &cluster)) return error;
    }
  }
  bytes_.assign(sectors_.size() * sector_bytes_, 0);
  // Adjacent sectors in one request: the fixed root at once, a chain a run of clusters at a time.
  return InRuns(sectors_, sector_bytes_, [&](uint32_t first, uint32_t count, size_t at) {
    return volume.ReadSectors(first, count, &bytes_[at]);
  });
}

bool FatDirectory::Visible(size_t index) const {
  const uint8_t* entry = Entry(index);
  const uint8_t attributes = entry[entry_field::ATTRIBUTES];
  if (entry[0] == DELETED_ENTRY || entry[0] == '.') return false;
  return (attributes & LONG_NAME_ATTRIBUTES) != LONG_NAME_ATTRIBUTES &&
         !(attributes & ATTR_VOLUME_LABEL);
}

std::vector<size_t> FatDirectory::Visible() const {
  std::vector<size_t> visible;
  for (size_t i = 0; i < Count() && Entry(i)[0] != FREE_ENTRY; ++i) {
    if (Visible(i)) visible.push_back(i);
  }
  return visible;
}

std::optional<size_t> FatDirectory::Find(std::string_view name) const {
  for (const size_t i : Visible()) {
    if (SameIgnoringAsciiCase(ShortNameText(Entry(i)), name)) return i;
  }
  return std::nullopt;
}

std::optional<size_t> FatDirectory::FreeSlot() const {
  for (size_t i = 0; i < Count(); ++i) {
    if (Entry(i)[0] == FREE_ENTRY || Entry(i)[0] == DELETED_ENTRY) return i;
  }
  return std::nullopt;
}

std::vector<size_t> FatDirectory::LongNameParts(size_t index) const {
  std::vector<size_t> parts;
  const uint8_t checksum = LongNameChecksum(Entry(index));
  for (size_t i = index; i-- > 0;) {
    const uint8_t* entry = Entry(i);
    const bool part = entry[entry_field::ATTRIBUTES] == LONG_NAME_ATTRIBUTES &&
                      entry[0] != DELETED_ENTRY && entry[13] == checksum;
    if (!part) break;
    parts.push_back(i);
    if (entry[0] & 0x40) break;  // the part that holds the end of the name comes first
  }
  return parts;
}

int FatDirectory::Grow(FatVolume& volume) {
  if (place_ == FIXED_ROOT) return ENOSPC;
  const FatGeometry& g = volume.Geometry();
  // No longer than Load reads a directory: one at DOS's limit is as full as a fixed root.
  if (Count() + g.ClusterBytes() / ENTRY_BYTES > MOST_DIRECTORY_ENTRIES) return ENOSPC;
  uint32_t last = place_;
  for (uint32_t next, steps = 0; steps < g.clusters; ++steps, last = next) {
    if (const int error = volume.Next(last, &next)) return error;
    if (next == 0) break;
  }
  uint32_t cluster;
  if (const int error = volume.Allocate(&cluster)) return error;
  // The new cluster holds no entries, and is in use in every FAT copy, on the disk before the
  // chain leads to it: a stop in between leaves a lost cluster, never a chain into a free one.
  const std::vector<uint8_t> zeros(g.ClusterBytes(), 0);
  int error = volume.WriteClusters(cluster, 1, zeros.data());
  if (!error) error = volume.BeginChange();
  if (!error) error = volume.Commit();
  if (!error) error = volume.Flush();
  if (!error) error = volume.Link(last, cluster);
  if (!error) error = volume.Commit();
  if (!error) error = volume.Flush();
  if (!error) error = volume.EndChange();
  if (error) return error;
  for (uint32_t i = 0; i < g.cluster_sectors; ++i) sectors_.push_back(g.ClusterSector(cluster) + i);
  bytes_.resize(sectors_.size() * sector_bytes_, 0);
  return 0;
}

int FatDirectory::WriteBack(FatVolume& volume, size_t index) {
  const size_t sector = index * ENTRY_BYTES / sector_bytes_;
  return volume.WriteSectors(sectors_[sector], 1, &bytes_[sector * sector_bytes_]);
}
