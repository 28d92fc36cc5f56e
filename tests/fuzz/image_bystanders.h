// What a switch may change on a disk image, from the image as it was before: the boot file's
// and the temporary file's directory entries and the clusters their sizes cover, the free entries
// of the root, the clusters that every FAT copy holds free, those clusters' FAT entries and the
// link from the root's last cluster (a root that grows), a later FAT copy made equal to the
// first, and FSInfo's free count and hint. Every other byte of the image must stay as it was:
// the boot sector, the partition table, the footer, other files' entries, clusters and chains,
// in the root or in any folder below it; and so must a cluster the boot file shares with another
// file or a directory, which stays in use, and a cluster a file or a folder is on even where the
// FAT marks it free.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/image/fat_geometry.h"
#include "tests/sparse_blocks.h"

using SectorMap = std::map<uint64_t, SparseBlocks::Sector>;

class ChangesAllowed {
 public:
  // The volume at first_sector of the disk, of the geometry its boot sector gave.
  ChangesAllowed(const SectorMap& before, uint64_t first_sector, const FatGeometry& geometry);

  // The first byte changed that may not have been, in words; empty when there is none.
  std::string FirstWrongChange(const SectorMap& before, const SectorMap& after) const;

 private:
  uint8_t Byte(const SectorMap& image, uint64_t volume_offset) const;
  uint32_t FatEntry(uint32_t copy, uint32_t cluster) const;
  // The clusters a chain's first size bytes lie in, by the first FAT copy, marked in marks.
  void MarkChain(uint32_t first, uint32_t size, std::vector<bool>& marks) const;
  void FindEntries();
  // A folder of the root's, and every folder below it: their clusters and their files' chains
  // marked as others'.
  void MarkFolder(uint32_t root_child);
  bool ByteAllowed(const SectorMap& after, uint64_t volume_offset) const;
  bool EntryAllowed(uint64_t volume_offset) const;
  bool FatByteAllowed(const SectorMap& after, uint32_t copy, uint64_t at) const;

  const SectorMap& before_;
  uint64_t first_;
  FatGeometry g_;
  std::vector<std::vector<uint8_t>> fats_;  // each copy's entries as they were
  std::vector<bool> clusters_;           // whose data and FAT entries may change, by number
  std::vector<bool> others_;             // in use by other files and by directories
  std::set<uint32_t> root_clusters_;     // FAT32: the root's chain
  std::set<uint32_t> folder_clusters_;   // the chains of every other folder
  std::set<uint64_t> entries_;           // volume offsets of root entries that may change
};
