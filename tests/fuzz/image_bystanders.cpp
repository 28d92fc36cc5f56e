/*
 * Builds, from one image, a map of what a run may alter, then compares a later image with it byte
 * by byte. The constructor copies the FATs, marks free clusters, walks a FAT32 root and reads the
 * directories, filling two sets of marks: clusters that may change and clusters others use. Where
 * both claim a cluster outside the root, the second wins. FirstWrongChange then passes each
 * differing byte inside the volume to ByteAllowed, which picks the rule by region. A sector absent
 * from a map reads as zeros throughout.
 */
#include "tests/fuzz/image_bystanders.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/image/little_endian.h"
#include "tests/fuzz/fuzz_image.h"

namespace {

constexpr uint32_t ENTRY = 32;
constexpr uint32_t MOST_ENTRIES = 65536;
// The free count takes bytes 488 to 491 and the hint 492 to 495; the end is exclusive.
constexpr size_t FSINFO_COUNT_AT = 488, FSINFO_HINT_END = 496;

// Short names match without regard to ASCII case, as the drive matches them.
bool Named(const uint8_t* entry, const char* name) {
  // Only the entry's bytes are folded, so name must be given in upper case and padded to 11
  // characters.
  for (int i = 0; i < 11; ++i) {
    const uint8_t c = entry[i] >= 'a' && entry[i] <= 'z' ? entry[i] - 0x20 : entry[i];
    if (c != static_cast<uint8_t>(name[i])) return false;
  }
  return true;
}

// The checksum a long-name entry carries at byte 13 to tie it to its short name: rotate right by
// one bit, then add the next character, modulo 256.
uint8_t Checksum(const char* name) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
  return sum;
}

}  // namespace

// The map is kept by reference, so it must outlive this object and stay unchanged: directory
// entries are read from it here, while the FATs are copied.
ChangesAllowed::ChangesAllowed(const SectorMap& before, uint64_t first_sector,
                               const FatGeometry& geometry)
    : before_(before),
      first_(first_sector),
      g_(geometry),
      clusters_(g_.clusters + 2u, false),
      others_(g_.clusters + 2u, false) {
  // Each copy's entries copied out once, a sector looked up at a time.
  const uint64_t used = uint64_t{g_.fat_used_sectors} * g_.sector_bytes;
  for (uint32_t copy = 0; copy < g_.fats; ++copy) {
    std::vector<uint8_t>& fat = fats_.emplace_back(used, 0);
    // FatStart counts volume sectors and the map counts disk sectors of BLOCK_SECTOR bytes, hence
    // the scaling.
    const uint64_t start = (first_ + uint64_t{g_.FatStart(copy)} * g_.sector_bytes / BLOCK_SECTOR);
    for (uint64_t s = 0; s * BLOCK_SECTOR < used; ++s) {
      const auto held = before_.find(start + s);
      if (held != before_.end()) std::memcpy(&fat[s * BLOCK_SECTOR], held->second.data(), BLOCK_SECTOR);
    }
  }
  // Cluster numbers start at 2, so the last is clusters + 1 and the mark vectors hold clusters + 2
  // places.
  for (uint32_t c = 2; c <= g_.clusters + 1; ++c) {
    bool free = true;
    // Free only where every copy says so: a cluster another copy gives a file is that file's.
    for (uint32_t copy = 0; copy < g_.fats && free; ++copy) free = FatEntry(copy, c) == 0;
    if (free) clusters_[c] = true;
  }
  if (g_.type == FatType::FAT32) {
    uint32_t c = g_.root_cluster;
    // Stops a little past 2 MiB, the longest root: with 4,096-byte clusters, after 513 of them.
    for (uint32_t n = 0; n * g_.ClusterBytes() < MOST_ENTRIES * ENTRY + g_.ClusterBytes(); ++n) {
      // A cluster met twice means the chain loops, so the walk ends with no last cluster marked.
      if (!root_clusters_.insert(c).second) break;
      others_[c] = true;
      const uint32_t next = FatEntry(0, c);
      if (next < 2 || next > g_.clusters + 1) {
        clusters_[c] = true;  // the last, whose FAT entry links a grown root on
        break;
      }
      c = next;
    }
  }
  // Must follow the root walk, which supplies the FAT32 root's clusters, and precede the loop
  // below, which needs every other file's marks.
  FindEntries();
  // Whatever else uses a cluster of the boot file's keeps it as it was; the root's last cluster's
  // FAT entry may still link a cluster on.
  for (uint32_t c = 2; c <= g_.clusters + 1; ++c) {
    if (others_[c] && !root_clusters_.contains(c)) clusters_[c] = false;
  }
}

uint8_t ChangesAllowed::Byte(const SectorMap& image, uint64_t volume_offset) const {
  const uint64_t at = first_ * BLOCK_SECTOR + volume_offset;
  const auto held = image.find(at / BLOCK_SECTOR);
  return held == image.end() ? 0 : held->second[at % BLOCK_SECTOR];
}

uint32_t ChangesAllowed::FatEntry(uint32_t copy, uint32_t c) const {
  const uint8_t* fat = fats_[copy].data();
  switch (g_.type) {
    case FatType::FAT12: {
      // Two entries share three bytes: cluster 4 takes the low 12 bits of the pair at byte 6,
      // cluster 5 the high 12 bits of the pair at byte 7.
      const uint32_t pair = Le16(fat + c * 3 / 2);
      return c & 1 ? pair >> 4 : pair & 0xFFF;
    }
    case FatType::FAT16: return Le16(fat + c * 2);
    // The top four bits are reserved and no part of the link.
    case FatType::FAT32: return Le32(fat + c * 4) & 0x0FFFFFFF;
  }
  return 0;
}

void ChangesAllowed::MarkChain(uint32_t first, uint32_t size, std::vector<bool>& marks) const {
  uint32_t c = first;
  // A file's clusters are those its size covers (an empty file's first, if any); a chain that
  // runs on is not its own.
  for (uint64_t covered = 0; covered < std::max<uint64_t>(size, 1); covered += g_.ClusterBytes()) {
    if (c < 2 || c > g_.clusters + 1) return;
    marks[c] = true;
    c = FatEntry(0, c);
  }
}

void ChangesAllowed::FindEntries() {
  std::vector<uint64_t> places;  // the volume offset of each root entry
  if (g_.type == FatType::FAT32) {
    for (const uint32_t c : root_clusters_) {
      for (uint32_t i = 0; i < g_.ClusterBytes() / ENTRY; ++i) {
        places.push_back(uint64_t{g_.ClusterSector(c)} * g_.sector_bytes + i * ENTRY);
      }
    }
  } else {
    for (uint32_t i = 0; i < g_.root_entries; ++i) {
      places.push_back(uint64_t{g_.root_first_sector} * g_.sector_bytes + i * ENTRY);
    }
  }
  const uint8_t temp_sum = Checksum(TEMP_NAME);
  bool ended = false;
  for (const uint64_t at : places) {
    uint8_t entry[ENTRY];
    for (uint32_t i = 0; i < ENTRY; ++i) entry[i] = Byte(before_, at + i);
    // Once a first byte of 0 is met, the entries after it in places count as free whatever they
    // hold.
    ended = ended || entry[0] == 0;
    const bool lfn = entry[11] == 0x0F;
    if (ended || entry[0] == 0xE5 || (lfn && entry[13] == temp_sum)) {
      entries_.insert(at);
      continue;
    }
    // Labels and other files' long-name entries own no clusters, and stay out of entries_, so they
    // may not change.
    if (lfn || (entry[11] & 0x08)) continue;
    // Bytes 20 and 21 are the high half of the first cluster on FAT32 alone.
    const uint32_t high = g_.type == FatType::FAT32 ? Le16(entry + 20) : 0;
    const uint32_t first = high << 16 | Le16(entry + 26);
    if (Named(entry, BOOT_NAME) || Named(entry, TEMP_NAME)) {
      entries_.insert(at);
      MarkChain(first, Le32(entry + 28), clusters_);
    } else if (entry[11] & 0x10) {
      MarkFolder(first);
    } else {
      MarkChain(first, Le32(entry + 28), others_);
    }
  }
}

void ChangesAllowed::MarkFolder(uint32_t root_child) {
  // Folder by folder, each cluster of theirs visited once: a loop of folders ends.
  std::vector<uint32_t> folders = {root_child};
  while (!folders.empty()) {
    std::vector<uint32_t> chain;
    // folder_clusters_ lasts across calls, so a chain running into a folder already visited stops
    // there.
    for (uint32_t c = folders.back(); c >= 2 && c <= g_.clusters + 1 && !folder_clusters_.contains(c);
         c = FatEntry(0, c)) {
      folder_clusters_.insert(c);
      others_[c] = true;
      chain.push_back(c);
    }
    folders.pop_back();
    bool ended = false;
    for (const uint32_t c : chain) {
      for (uint32_t i = 0; i < g_.ClusterBytes() / ENTRY && !ended; ++i) {
        uint8_t entry[ENTRY];
        const uint64_t at = uint64_t{g_.ClusterSector(c)} * g_.sector_bytes + i * ENTRY;
        for (uint32_t b = 0; b < ENTRY; ++b) entry[b] = Byte(before_, at + b);
        ended = entry[0] == 0;
        if (ended) break;
        // The dot entries lead back to the folder itself and its parent.
        if (entry[0] == 0xE5 || entry[0] == '.' || entry[11] == 0x0F || (entry[11] & 0x08)) continue;
        const uint32_t high = g_.type == FatType::FAT32 ? Le16(entry + 20) : 0;
        const uint32_t first = high << 16 | Le16(entry + 26);
        if (entry[11] & 0x10) {
          folders.push_back(first);
        } else {
          MarkChain(first, Le32(entry + 28), others_);
        }
      }
    }
  }
}

bool ChangesAllowed::EntryAllowed(uint64_t at) const {
  return entries_.contains(at - at % ENTRY);
}

bool ChangesAllowed::FatByteAllowed(const SectorMap& after, uint32_t copy, uint64_t at) const {
  if (copy > 0) {
    const uint64_t in_first = uint64_t{g_.FatStart(0)} * g_.sector_bytes + at;
    const uint64_t here = uint64_t{g_.FatStart(copy)} * g_.sector_bytes + at;
    if (Byte(after, here) == Byte(after, in_first)) return true;  // made equal to the first
  }
  std::vector<uint64_t> covering;
  switch (g_.type) {
    case FatType::FAT12:
      // A byte may belong to two entries: byte 7 tries clusters 3 to 5 and keeps 4 and 5, and
      // either one being allowed is enough. The lower bound is held at 0 because the subtraction
      // would wrap.
      for (uint64_t c = at * 2 / 3 > 0 ? at * 2 / 3 - 1 : 0; c <= at * 2 / 3 + 1; ++c) {
        if (c * 3 / 2 == at || c * 3 / 2 + 1 == at) covering.push_back(c);
      }
      break;
    case FatType::FAT16: covering.push_back(at / 2); break;
    case FatType::FAT32: covering.push_back(at / 4); break;
  }
  for (const uint64_t c : covering) {
    if (c <= g_.clusters + 1 && clusters_[c]) return true;
  }
  return false;
}

bool ChangesAllowed::ByteAllowed(const SectorMap& after, uint64_t v) const {
  const uint64_t sector = v / g_.sector_bytes;
  if (sector >= g_.total_sectors) return false;
  if (sector < g_.reserved_sectors) {
    const uint64_t in = v % g_.sector_bytes;
    return g_.type == FatType::FAT32 && g_.fsinfo_sector != 0 && sector == g_.fsinfo_sector &&
           in >= FSINFO_COUNT_AT && in < FSINFO_HINT_END;
  }
  if (sector < g_.root_first_sector) {
    const uint64_t in_fats = v - uint64_t{g_.reserved_sectors} * g_.sector_bytes;
    // With 100 sectors to a FAT, the 101st sector after the reserved ones is the start of copy 1.
    const uint64_t copy_bytes = uint64_t{g_.fat_sectors} * g_.sector_bytes;
    return FatByteAllowed(after, static_cast<uint32_t>(in_fats / copy_bytes), in_fats % copy_bytes);
  }
  if (sector < g_.data_first_sector) return EntryAllowed(v);
  // With 8 sectors to a cluster, the data area's sector 17 lies in cluster 17 / 8 + 2 = 4.
  const uint64_t c = (sector - g_.data_first_sector) / g_.cluster_sectors + 2;
  if (c > g_.clusters + 1) return false;  // behind the last cluster
  // Asked before clusters_, because the root's last cluster is marked there for its FAT entry
  // alone; its data is still judged entry by entry.
  if (root_clusters_.contains(static_cast<uint32_t>(c))) return EntryAllowed(v);
  return clusters_[c];
}

std::string ChangesAllowed::FirstWrongChange(const SectorMap& before, const SectorMap& after) const {
  static const SparseBlocks::Sector zeros{};
  std::set<uint64_t> sectors;
  for (const auto& [s, bytes] : before) sectors.insert(s);
  for (const auto& [s, bytes] : after) sectors.insert(s);
  // The set is in ascending order, so the change reported is the one lowest on the disk.
  for (const uint64_t s : sectors) {
    const auto b = before.find(s), a = after.find(s);
    const SparseBlocks::Sector& was = b == before.end() ? zeros : b->second;
    const SparseBlocks::Sector& is = a == after.end() ? zeros : a->second;
    for (size_t i = 0; i < BLOCK_SECTOR; ++i) {
      if (was[i] == is[i]) continue;
      const uint64_t at = s * BLOCK_SECTOR + i;
      // Bytes ahead of the volume, such as a partition table, may never change; testing this first
      // also keeps the subtraction below from wrapping.
      const bool inside = at >= first_ * BLOCK_SECTOR;
      if (inside && ByteAllowed(after, at - first_ * BLOCK_SECTOR)) continue;
      return "disk byte " + std::to_string(at) + " (sector " + std::to_string(s) + ", volume sector " +
             (inside ? std::to_string(s - first_) : std::string("none")) + ") changed from " +
             std::to_string(was[i]) + " to " + std::to_string(is[i]);
    }
  }
  // The root's last cluster may be linked on, never freed.
  for (const uint32_t c : root_clusters_) {
    // Four-byte entries suffice, as root_clusters_ is filled on FAT32 alone. The byte comparison
    // above lets the last cluster's entry take any value, 0 included, so freeing it is caught
    // here.
    uint8_t entry[4] = {};
    const uint64_t at = uint64_t{g_.FatStart(0)} * g_.sector_bytes + uint64_t{c} * 4;
    for (int i = 0; i < 4; ++i) entry[i] = Byte(after, at + i);
    if (FatEntry(0, c) != 0 && (Le32(entry) & 0x0FFFFFFF) == 0) {
      return "the root's cluster " + std::to_string(c) + " freed";
    }
  }
  return "";
}
