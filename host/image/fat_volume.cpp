#include "host/image/fat_volume.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "host/image/little_endian.h"
#include "host/posix/stop_signals.h"

namespace {

constexpr uint32_t FSINFO_LEAD = 0x41615252;
constexpr uint32_t FSINFO_STRUCTURE = 0x61417272;
constexpr uint32_t FSINFO_TRAIL = 0xAA550000;
constexpr uint32_t FSINFO_FREE_AT = 488;
constexpr uint32_t FSINFO_HINT_AT = 492;
constexpr uint32_t UNKNOWN_COUNT = 0xFFFFFFFF;
constexpr uint32_t FAT32_ENTRY_BITS = 0x0FFFFFFF;  // the top four bits are kept as found
// A multiple of three sectors, so that no FAT12 entry straddles two pieces.
constexpr uint32_t PIECE_SECTORS = 48;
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
  *refusal = volume->ReadSecondCopy();
  if (refusal->empty()) *refusal = volume->CompareCopies();
  if (!refusal->empty()) return nullptr;
  if (geometry.type == FatType::FAT32 && geometry.fsinfo_sector != 0) {
    std::vector<uint8_t> info(geometry.sector_bytes);
    if (const int error = volume->ReadSectors(geometry.fsinfo_sector, 1, info.data())) {
      *refusal = std::string("the FSInfo sector cannot be read: ") + std::strerror(error);
      return nullptr;
    }
    const bool signed_ok = Le32(&info[0]) == FSINFO_LEAD && Le32(&info[484]) == FSINFO_STRUCTURE &&
                           Le32(&info[508]) == FSINFO_TRAIL;
    if (!signed_ok) {
      volume->geometry_.fsinfo_sector = 0;  // not ours to keep
    } else {
      // The count itself is only a hint: the first change counts the free clusters afresh.
      volume->count_on_disk_ = Le32(&info[FSINFO_FREE_AT]) != UNKNOWN_COUNT;
      const uint32_t hint = Le32(&info[FSINFO_HINT_AT]);
      if (volume->IsCluster(hint)) volume->search_from_ = hint;
    }
  }
  return volume;
}

int FatVolume::ReadSectors(uint32_t sector, uint32_t count, void* bytes) {
  // Summed in 64 bits: sector 0xFFFFFFFF with a count of 1 would wrap to 0 in 32 bits and pass.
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
  // The whole run must lie in the data area. With 100 clusters, numbered 2 to 101, cluster 101
  // passes with a count of 1 (99 + 1 = 100) and fails with 2.
  if (!IsCluster(cluster) || cluster - 2 + uint64_t{count} > geometry_.clusters) return EIO;
  return ReadSectors(geometry_.ClusterSector(cluster), count * geometry_.cluster_sectors, bytes);
}

int FatVolume::WriteClusters(uint32_t cluster, uint32_t count, const void* bytes) {
  if (!IsCluster(cluster) || cluster - 2 + uint64_t{count} > geometry_.clusters) return EIO;
  return WriteSectors(geometry_.ClusterSector(cluster), count * geometry_.cluster_sectors, bytes);
}

// Hands out a cached sector of the first FAT copy, reading it on a miss. Use the pointer before
// the next call, because a miss with a full cache drops the unchanged sectors. Changed ones stay,
// even beyond the limit, as they hold the only record of the change until Commit.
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
  if (!dirty_.contains(index)) on_disk_[index] = *sector;
  (*sector)[offset % geometry_.sector_bytes] = byte;
  dirty_.insert(index);
  return 0;
}

std::pair<uint32_t, uint32_t> FatVolume::EntryPlace(uint32_t cluster) const {
  const uint32_t count = geometry_.type == FatType::FAT32 ? 4 : 2;
  return {geometry_.type == FatType::FAT12 ? cluster + cluster / 2 : cluster * count, count};
}

std::pair<uint32_t, uint32_t> FatVolume::ClustersIn(uint32_t index) const {
  const uint64_t start = uint64_t{index} * geometry_.sector_bytes;
  const uint64_t end = start + geometry_.sector_bytes;  // past the sector's last byte
  // Of FAT12's entries, one of a byte and a half, the first may begin in the sector before.
  const uint64_t from = geometry_.type == FatType::FAT12   ? start * 2 / 3
                        : geometry_.type == FatType::FAT16 ? start / 2
                                                           : start / 4;
  const uint64_t to = geometry_.type == FatType::FAT12   ? (end * 2 - 1) / 3
                      : geometry_.type == FatType::FAT16 ? (end - 1) / 2
                                                         : (end - 1) / 4;
  return {static_cast<uint32_t>(std::max<uint64_t>(from, 2)),
          static_cast<uint32_t>(std::min<uint64_t>(to, geometry_.clusters + 1))};
}

int FatVolume::EntryBytes(uint32_t cluster, uint8_t* bytes, uint32_t* offset, int* count) {
  const auto [at, length] = EntryPlace(cluster);
  *offset = at;
  *count = static_cast<int>(length);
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
  *value = EntryValue(b, cluster);
  return 0;
}

uint32_t FatVolume::EntryValue(const uint8_t* bytes, uint32_t cluster) const {
  switch (geometry_.type) {
    // An odd cluster has the upper twelve bits, an even one the lower: from 0xABC5, 0xABC or
    // 0xBC5.
    case FatType::FAT12: return cluster & 1 ? Le16(bytes) >> 4 : Le16(bytes) & 0xFFF;
    case FatType::FAT16: return Le16(bytes);
    case FatType::FAT32: return Le32(bytes) & FAT32_ENTRY_BITS;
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
      // The neighbour's four bits are kept. Storing 0xABC over 0x1234 gives 0xABC4 for an odd
      // cluster and 0x1ABC for an even one.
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

// The mark written at a chain's end, and the base for the others: Next takes this less 7 and up as
// an end, FreeChain this less 8 as a bad cluster. On FAT16 those are 0xFFF8 and 0xFFF7.
uint32_t FatVolume::EndOfChain() const {
  switch (geometry_.type) {
    case FatType::FAT12: return 0xFFF;
    case FatType::FAT16: return 0xFFFF;
    case FatType::FAT32: return FAT32_ENTRY_BITS;
  }
  return 0;
}

// Gives 0 only for a proper end mark; a value below the marks that is no cluster number is EIO. A
// chain that loops is not noticed here, so a caller needs a bound of its own, as FatReader has in
// the file's size.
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

// Takes the first free cluster from search_from_ on, wrapping at the end, so that each is tried
// once: with clusters 2 to 6 and a start at 5, the order is 5, 6, 2, 3, 4. The change stays in the
// cache until Commit.
int FatVolume::Allocate(uint32_t* cluster) {
  if (const int error = Prepare()) return error;
  const uint32_t first = 2, last = geometry_.clusters + 1;
  uint32_t candidate = std::clamp(search_from_, first, last);
  for (uint32_t tried = 0; tried < geometry_.clusters; ++tried) {
    uint32_t value;
    if (const int error = Entry(candidate, &value)) return error;
    if (value == 0) {
      // Marked at once as a chain of one, so the next search passes over it and a later Link to it
      // leaves the chain ended.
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
  if (const int error = Prepare()) return error;
  if (!IsCluster(previous) || !IsCluster(cluster)) return EIO;
  return SetEntry(previous, cluster);
}

// At least one, even for size 0, so that FreeChain still frees the first cluster of an empty file
// that has one. With 4096-byte clusters, size 4096 gives 1 and 4097 gives 2.
uint32_t FatVolume::ClustersFor(uint32_t size) const {
  const uint32_t cluster_bytes = geometry_.ClusterBytes();
  return std::max<uint32_t>(1, static_cast<uint32_t>((uint64_t{size} + cluster_bytes - 1) /
                                                     cluster_bytes));
}

int FatVolume::FreeChain(uint32_t first, uint32_t clusters) {
  if (const int error = Prepare()) return error;
  const uint32_t bad = EndOfChain() - 8;
  uint32_t cluster = first;
  // A loop within the count meets a cluster freed a step before, and ends there.
  for (uint32_t freed = 0; freed < clusters && IsCluster(cluster); ++freed) {
    uint32_t value;
    if (const int error = Entry(cluster, &value)) return error;
    if (value == 0 || value == bad) break;  // not this file's: left as it is
    if (const int error = SetEntry(cluster, 0)) return error;
    if (free_count_) ++*free_count_;
    cluster = value;
  }
  std::erase_if(alone_, [first](const auto& chain) { return chain.first == first; });
  return 0;
}

int FatVolume::SharedCluster(uint32_t first, uint32_t clusters, const std::vector<Head>& heads,
                             std::string* shared) {
  shared->clear();
  if (alone_.contains({first, clusters})) return 0;
  std::vector<uint32_t> chain;
  if (const int error = ChainToFree(first, clusters, &chain)) return error;
  std::sort(chain.begin(), chain.end());
  chain.erase(std::unique(chain.begin(), chain.end()), chain.end());  // a loop meets itself
  const auto in_chain = [&chain](uint32_t c) {
    return std::binary_search(chain.begin(), chain.end(), c);
  };
  for (const Head& head : heads) {
    if (head.cluster != first && in_chain(head.cluster)) {
      *shared = "its cluster " + std::to_string(head.cluster) + " is where " + head.what +
                " starts";
      return 0;
    }
    if (head.cluster == first) {
      *shared = "it starts at cluster " + std::to_string(first) + ", where " + head.what +
                " starts too";
      return 0;
    }
  }
  // Any entry outside the chain that leads into it is another chain's.
  const int error = EachEntry([&](uint32_t from, uint32_t value) {
    if (shared->empty() && IsCluster(value) && in_chain(value) && !in_chain(from)) {
      *shared = "its cluster " + std::to_string(value) + " is also in another chain, behind "
                "cluster " + std::to_string(from);
    }
  });
  if (error) return error;
  // Healing brings the other copies up to the first, so what the first says now stands.
  if (shared->empty()) alone_.insert({first, clusters});
  return 0;
}

int FatVolume::ChainToFree(uint32_t first, uint32_t clusters, std::vector<uint32_t>* chain) {
  chain->clear();
  const uint32_t bad = EndOfChain() - 8;
  uint32_t cluster = first;
  // A chain of more clusters than the volume has loops: what it holds is in it by then.
  const uint32_t most = std::min(clusters, geometry_.clusters);
  for (uint32_t taken = 0; taken < most && IsCluster(cluster); ++taken) {
    uint32_t value;
    if (const int error = Entry(cluster, &value)) return error;
    if (value == 0 || value == bad) break;
    chain->push_back(cluster);
    cluster = value;
  }
  return 0;
}

int FatVolume::InUse(uint32_t cluster, bool* in_use) {
  if (!IsCluster(cluster)) return EIO;
  uint32_t value;
  if (const int error = Entry(cluster, &value)) return error;
  *in_use = value != 0;
  return 0;
}

// How many bytes of a FAT sector hold entries, so that comparisons and digests leave out the tail,
// where the note may lie. A FAT12 volume of 731 clusters uses 1100 bytes: with 512-byte sectors
// that is 512, 512, 76, then 0.
uint32_t FatVolume::EntryBytesIn(uint32_t index) const {
  if (index >= geometry_.fat_used_sectors) return 0;
  return static_cast<uint32_t>(
      std::min<uint64_t>(geometry_.sector_bytes, geometry_.fat_used_bytes - uint64_t{index} * geometry_.sector_bytes));
}

// Reads the disk, not the cache, so entries changed but not committed are not seen. Heal and
// CountFree rely on running before any such change.
int FatVolume::ReadFat(uint32_t copy, uint32_t index, uint32_t count, uint8_t* bytes) {
  return ReadSectors(geometry_.reserved_sectors + copy * geometry_.fat_sectors + index, count,
                     bytes);
}

int FatVolume::WriteFat(uint32_t copy, uint32_t index, uint32_t count, const uint8_t* bytes) {
  return WriteSectors(geometry_.reserved_sectors + copy * geometry_.fat_sectors + index, count,
                      bytes);
}

std::string FatVolume::ReadSecondCopy() {
  if (geometry_.fats < 2) return "";
  const uint32_t sector_bytes = geometry_.sector_bytes;
  const uint32_t note_at = sector_bytes - NOTE_BYTES;
  std::vector<uint8_t> first(sector_bytes), second(sector_bytes);
  std::set<uint32_t> sectors = {0, geometry_.fat_sectors - 1};  // where a note may be
  sectors.insert(geometry_.fat_used_sectors - 1);  // the last that holds entries
  for (const uint32_t index : sectors) {
    int error = ReadFat(0, index, 1, first.data());
    if (!error) error = ReadFat(1, index, 1, second.data());
    if (error) return std::string("the FAT cannot be read: ") + std::strerror(error);
    const std::optional<ChangeNote> note = ReadNote(&second[note_at]);
    // A note of this program's differs from what the first copy holds there.
    const bool noted = (index == 0 || index == geometry_.fat_sectors - 1) && note &&
                       note->last_sector < geometry_.fat_used_sectors &&
                       !std::equal(&first[note_at], &first[sector_bytes], &second[note_at]);
    if (noted) {
      found_notes_.push_back({index, *note});
      std::copy(&first[note_at], &first[sector_bytes], &second[note_at]);  // as it was before
    }
    if (EntryBytesIn(index) < sector_bytes) second_tails_[index] = second;
  }
  return "";
}

bool FatVolume::Noted(uint32_t index) const {
  return std::any_of(found_notes_.begin(), found_notes_.end(), [index](const FoundNote& found) {
    return found.sector == index ||
           (index >= found.note.first_sector && index <= found.note.last_sector);
  });
}

std::string FatVolume::CompareCopies() {
  if (geometry_.fats < 2) return "";
  const uint32_t sector_bytes = geometry_.sector_bytes;
  std::vector<uint8_t> first(size_t{PIECE_SECTORS} * sector_bytes), other(first.size());
  for (uint32_t at = 0; at < geometry_.fat_used_sectors; at += PIECE_SECTORS) {
    const uint32_t count = std::min(PIECE_SECTORS, geometry_.fat_used_sectors - at);
    if (const int error = ReadFat(0, at, count, first.data())) {
      return std::string("the FAT cannot be read: ") + std::strerror(error);
    }
    for (uint32_t copy = 1; copy < geometry_.fats; ++copy) {
      if (const int error = ReadFat(copy, at, count, other.data())) {
        return std::string("the FAT cannot be read: ") + std::strerror(error);
      }
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = at + i;
        if (Noted(index)) continue;  // this volume's own change, stopped: made whole before the next one
        const uint8_t* a = &first[size_t{i} * sector_bytes];
        const uint8_t* b = &other[size_t{i} * sector_bytes];
        const uint32_t n = EntryBytesIn(index);
        const uint8_t* differs = std::mismatch(a, a + n, b).first;
        if (differs == a + n) continue;
        return "FAT copy " + std::to_string(copy + 1) + " differs from the first at FAT byte " +
               std::to_string(uint64_t{index} * sector_bytes + (differs - a)) +
               ", which no change of this program's left unfinished: run fsck.fat on the volume";
      }
    }
  }
  return "";
}

std::vector<uint8_t> FatVolume::SecondCopyOf(uint32_t index, const uint8_t* first) const {
  std::vector<uint8_t> bytes(first, first + geometry_.sector_bytes);
  if (const auto tail = second_tails_.find(index); tail != second_tails_.end()) {
    const uint32_t entries = EntryBytesIn(index);
    std::copy(tail->second.begin() + entries, tail->second.end(), bytes.begin() + entries);
  }
  return bytes;
}

int FatVolume::FirstCopyOnDisk(uint32_t index, std::vector<uint8_t>* bytes) {
  if (!dirty_.contains(index)) {
    std::vector<uint8_t>* sector;
    if (const int error = FatSector(index, &sector)) return error;
    *bytes = *sector;
    return 0;
  }
  // Changed for a later group of the commit: the cache is ahead of the disk.
  bytes->resize(geometry_.sector_bytes);
  return ReadFat(0, index, 1, bytes->data());
}

int FatVolume::Heal() {
  const uint32_t sector_bytes = geometry_.sector_bytes;
  // The second copy brought up to the first, each note's own sector with its note kept, so
  // that the notes stay until the rest is on the disk.
  const auto bring_up = [&](uint32_t index, const uint8_t* first, bool keep_notes) {
    std::vector<uint8_t> second = SecondCopyOf(index, first);
    for (const FoundNote& found : found_notes_) {
      if (keep_notes && found.sector == index) PutNote(found.note, &second[sector_bytes - NOTE_BYTES]);
    }
    return WriteFat(1, index, 1, second.data());
  };
  std::vector<uint8_t> piece(size_t{PIECE_SECTORS} * sector_bytes);
  for (const FoundNote& found : found_notes_) {
    for (uint64_t at = found.note.first_sector; at <= found.note.last_sector; at += PIECE_SECTORS) {
      const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(PIECE_SECTORS, found.note.last_sector + 1 - at));
      if (const int error = ReadFat(0, static_cast<uint32_t>(at), count, piece.data())) return error;
      for (uint32_t i = 0; i < count; ++i) {
        const int error = bring_up(static_cast<uint32_t>(at + i), &piece[size_t{i} * sector_bytes], true);
        if (error) return error;
      }
    }
  }
  for (const bool keep_notes : {true, false}) {
    for (const FoundNote& found : found_notes_) {
      if (const int error = ReadFat(0, found.sector, 1, piece.data())) return error;
      if (const int error = bring_up(found.sector, piece.data(), keep_notes)) return error;
    }
    // Only the notes' own bytes differ between the two rounds: the second clears them.
    if (const int error = Flush()) return error;
  }
  return 0;
}

int FatVolume::CountFree() {
  uint32_t free = 0;
  if (const int error = EachEntry([&free](uint32_t, uint32_t value) { free += value == 0; })) {
    return error;
  }
  free_count_ = free;
  return 0;
}

int FatVolume::EachEntry(const std::function<void(uint32_t cluster, uint32_t value)>& each) {
  const uint32_t sector_bytes = geometry_.sector_bytes;
  std::vector<uint8_t> piece(size_t{PIECE_SECTORS} * sector_bytes);
  uint64_t piece_start = 0, piece_end = 0;
  for (uint32_t cluster = 2; cluster <= geometry_.clusters + 1; ++cluster) {
    const uint64_t offset = geometry_.type == FatType::FAT12 ? cluster + cluster / 2
                            : geometry_.type == FatType::FAT16 ? uint64_t{cluster} * 2
                                                               : uint64_t{cluster} * 4;
    if (offset >= piece_end) {
      const uint32_t at = static_cast<uint32_t>(offset / sector_bytes / PIECE_SECTORS * PIECE_SECTORS);
      const uint32_t count = std::min(PIECE_SECTORS, geometry_.fat_used_sectors - at);
      if (const int error = ReadFat(0, at, count, piece.data())) return error;
      // Changes not yet committed stand in the cache alone.
      for (const uint32_t index : dirty_) {
        if (index >= at && index < at + count) {
          std::memcpy(&piece[size_t{index - at} * sector_bytes], fat_.at(index).data(), sector_bytes);
        }
      }
      piece_start = uint64_t{at} * sector_bytes;
      piece_end = piece_start + uint64_t{count} * sector_bytes;
    }
    each(cluster, EntryValue(&piece[offset - piece_start], cluster));
  }
  return 0;
}

int FatVolume::Prepare() {
  if (prepared_) return 0;
  if (!found_notes_.empty()) {
    if (const int error = Heal()) return error;
    found_notes_.clear();
  }
  if (geometry_.fsinfo_sector != 0) {
    if (const int error = CountFree()) return error;
  }
  prepared_ = true;
  return 0;
}

int FatVolume::Commit() {
  if (dirty_.empty()) return 0;
  if (const int error = Prepare()) return error;
  // The first and the last byte of the FAT the change alters.
  uint64_t first_byte = UINT64_MAX, last_byte = 0;
  for (const uint32_t index : dirty_) {
    const std::vector<uint8_t>& now = fat_.at(index);
    const std::vector<uint8_t>& was = on_disk_.at(index);
    for (uint32_t i = 0; i < geometry_.sector_bytes; ++i) {
      if (now[i] == was[i]) continue;
      first_byte = std::min(first_byte, uint64_t{index} * geometry_.sector_bytes + i);
      last_byte = uint64_t{index} * geometry_.sector_bytes + i;
    }
  }
  int error = 0;
  if (first_byte == UINT64_MAX) {
    // Nothing to write: what was changed was changed back.
  } else if (first_byte / BLOCK_SECTOR == last_byte / BLOCK_SECTOR) {
    error = CommitGroups();  // written whole or not at all
  } else {
    error = CommitInTwoSteps();
  }
  if (error) return error;
  dirty_.clear();
  on_disk_.clear();
  return 0;
}

uint32_t FatVolume::OnTheWay(uint32_t was) const {
  // An end or bad mark stays until the links are written; a cluster taken or let go is the end
  // of a chain of its own meanwhile.
  return was != 0 && !IsCluster(was) ? was : EndOfChain();
}

int FatVolume::CommitInTwoSteps() {
  // The sectors the change alters, with those a FAT12 entry of theirs reaches into, as the
  // change leaves them.
  std::map<uint32_t, std::vector<uint8_t>> wanted;
  const std::set<uint32_t> changed = dirty_;
  for (const uint32_t index : changed) {
    for (const uint32_t near : {index - 1, index, index + 1}) {
      if (near >= geometry_.fat_used_sectors || wanted.contains(near)) continue;
      std::vector<uint8_t>* sector;
      if (const int error = FatSector(near, &sector)) return error;
      wanted[near] = *sector;
    }
  }
  const auto wanted_value = [&](uint32_t cluster) {
    uint8_t bytes[4] = {};
    const auto [offset, count] = EntryPlace(cluster);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t at = offset + i;
      bytes[i] = wanted.at(at / geometry_.sector_bytes)[at % geometry_.sector_bytes];
    }
    return EntryValue(bytes, cluster);
  };
  // Each step's entries set from what the disk holds (first, then the change's own values), and
  // committed.
  for (const bool last_step : {false, true}) {
    if (!last_step) {
      for (const uint32_t index : changed) fat_.at(index) = on_disk_.at(index);
      dirty_.clear();
    }
    for (const uint32_t index : changed) {
      const auto [from, to] = ClustersIn(index);
      for (uint32_t cluster = from; cluster <= to; ++cluster) {
        uint32_t now;
        if (const int error = Entry(cluster, &now)) return error;
        const uint32_t value = last_step ? wanted_value(cluster) : OnTheWay(now);
        if (value == now || (!last_step && wanted_value(cluster) == now)) continue;
        if (const int error = SetEntry(cluster, value)) return error;
      }
    }
    if (dirty_.empty()) continue;
    if (const int error = CommitGroups()) return error;
    dirty_.clear();
  }
  return 0;
}

int FatVolume::CommitGroups() {
  // Sectors far apart go under notes of their own, so that no note spans a stretch of the FAT
  // the change never touched. Each step of a change leaves a FAT that is whole but for clusters
  // no file uses, and no entry that leads into a free cluster, whichever of its sectors are
  // written, so the groups may land one by one.
  const uint32_t last = geometry_.fat_sectors - 1;
  std::vector<uint32_t> group;
  for (auto at = dirty_.begin(); at != dirty_.end(); ++at) {
    group.push_back(*at);
    const auto next = std::next(at);
    if (next != dirty_.end() && *next - *at <= PIECE_SECTORS) continue;
    if (group.size() > 1 && group.front() == 0 && group.back() == last) {
      // A note goes to the FAT's first or last sector, whichever its group leaves alone.
      if (const int error = CommitSectors({0})) return error;
      group.erase(group.begin());
    }
    if (const int error = CommitSectors(group)) return error;
    group.clear();
  }
  return 0;
}

int FatVolume::CommitSectors(const std::vector<uint32_t>& indexes) {
  if (geometry_.fats < 2) {
    for (const uint32_t index : indexes) {
      if (const int error = WriteFat(0, index, 1, fat_.at(index).data())) return error;
    }
    return Flush();
  }
  // The note's sector: the FAT's last, or its first when the group holds the last; a FAT of
  // one sector keeps the note in the sector it changes.
  const uint32_t sector_bytes = geometry_.sector_bytes;
  const uint32_t home = indexes.back() == geometry_.fat_sectors - 1 ? 0 : geometry_.fat_sectors - 1;
  const bool home_changed = indexes.front() == home;
  std::vector<uint8_t> cleared;  // the second copy's note sector, once the note is cleared
  if (home_changed) {
    cleared = SecondCopyOf(home, fat_.at(home).data());
  } else {
    std::vector<uint8_t> first;
    if (const int error = FirstCopyOnDisk(home, &first)) return error;
    cleared = SecondCopyOf(home, first.data());
  }
  std::vector<uint8_t> noted = cleared;
  PutNote({indexes.front(), indexes.back()}, &noted[sector_bytes - NOTE_BYTES]);
  if (const int error = WriteFat(1, home, 1, noted.data())) return error;
  if (const int error = Flush()) return error;
  for (const uint32_t index : indexes) {
    if (const int error = WriteFat(0, index, 1, fat_.at(index).data())) return error;
  }
  for (const uint32_t index : indexes) {
    const std::vector<uint8_t> second = index == home ? noted : SecondCopyOf(index, fat_.at(index).data());
    if (const int error = WriteFat(1, index, 1, second.data())) return error;
  }
  if (const int error = Flush()) return error;
  // Only the note's own bytes change: a write torn at any point leaves the note or none.
  return WriteFat(1, home, 1, cleared.data());
}

int FatVolume::WriteFreeCount(uint32_t count, bool sync) {
  std::vector<uint8_t> info(geometry_.sector_bytes);
  // Read first so that the sector's other fields, the search hint among them, go back unchanged.
  if (const int error = ReadSectors(geometry_.fsinfo_sector, 1, info.data())) return error;
  PutLe32(&info[FSINFO_FREE_AT], count);
  if (const int error = WriteSectors(geometry_.fsinfo_sector, 1, info.data())) return error;
  return sync ? Flush() : 0;
}

int FatVolume::BeginChange() {
  if (const int error = Prepare()) return error;
  if (!count_on_disk_) return 0;
  // With two copies, a note is synced before the FAT is written, and takes this with it.
  if (const int error = WriteFreeCount(UNKNOWN_COUNT, geometry_.fats < 2)) return error;
  count_on_disk_ = false;
  return 0;
}

// Stores the count again once the change is complete. If a step before it fails and this call is
// skipped, as in FatWriter::Close, the count on disk simply stays unknown.
int FatVolume::EndChange() {
  // Clusters taken for a file still being written are in the count but not yet on the disk.
  if (!free_count_ || count_on_disk_ || !dirty_.empty()) return 0;
  if (const int error = WriteFreeCount(*free_count_, true)) return error;
  count_on_disk_ = true;
  return 0;
}
