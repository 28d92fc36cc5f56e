/*
 * Builds small FAT12, FAT16 and FAT32 disk images in a sparse map of sectors, and turns a fuzzer's
 * bytes into damaged copies of them. The first input byte picks the image through ChoiceOf, and
 * BaseImage builds and keeps it. The bytes after that overwrite the image's regions, one region
 * after another in the order BuiltImage lists them. SeedInput walks the same list the other way,
 * so the input it gives reproduces the undamaged image. A change to that order, or to ChoiceOf,
 * changes what a stored input means.
 */
#include "tests/fuzz/fuzz_image.h"

#include <cstring>

#include "host/image/little_endian.h"

namespace {

constexpr uint32_t SECTOR = 512;
constexpr uint64_t MBR_FIRST = 63;
// SetEntry cuts this to the entry's width: 0xFFF in FAT12 and 0xFFFF in FAT16.
constexpr uint32_t END_OF_CHAIN = 0x0FFFFFFF;
constexpr uint32_t LONGEST_DIRECTORY = 65536;  // entries

struct Layout {
  uint32_t reserved, fat_sectors, root_entries, clusters;
};

// Each type a little past its fewest clusters, one sector a cluster.
constexpr Layout LAYOUTS[] = {
    {1, 3, 64, 789},      // FAT12
    {1, 17, 64, 4200},    // FAT16
    {32, 516, 0, 66000},  // FAT32, the root in cluster 2
};

std::string BootText() {
  std::string text = "[Paths]\r\nWinDir=C:\\WINDOWS\r\nWinBootDir=C:\\WINDOWS\r\nHostWinBootDrv=C\r\n"
                     "\r\n[Options]\r\nBootMulti=1\r\nBootGUI=1\r\nBootWin=1\r\n";
  for (int i = 0; text.size() < 1700; ++i) text += ";" + std::string(60, char('a' + i % 26)) + "\r\n";
  return text;
}

// A volume written into the image sector by sector: the boot sector, the FATs, the root and the
// files, each file's clusters behind the last one's.
class VolumeWriter {
 public:
  // root_clusters: FAT32's root, one chain of adjacent clusters.
  VolumeWriter(FuzzImage& image, uint64_t first, int kind, uint32_t root_clusters = 1)
      : image_(image), first_(first), kind_(kind), layout_(LAYOUTS[kind]),
        root_clusters_(root_clusters) {
    // Cluster numbers start at 2, so the table has two entries more than there are clusters. It
    // must have its size before Take writes to it below.
    fat_.assign(layout_.clusters + 2, 0);
    fat_[0] = kind == 0 ? 0xFF8 : kind == 1 ? 0xFFF8 : 0x0FFFFFF8;
    fat_[1] = kind == 0 ? 0xFFF : kind == 1 ? 0xFFFF : 0x0FFFFFFF;
    root_sectors_ = layout_.root_entries * 32 / SECTOR;
    data_ = layout_.reserved + 2 * layout_.fat_sectors + root_sectors_;
    // Taken before any file, so the root starts at cluster 2 and its clusters are adjacent, which
    // AddEntry relies on.
    if (kind == 2) root_cluster_ = Take(root_clusters);
  }

  uint64_t Sectors() const { return data_ + layout_.clusters; }

  // A file or folder in the root (folder 0) or in a folder's cluster; its first cluster.
  uint32_t Put(uint32_t folder, const char* name, const std::string& contents, uint8_t attributes,
               uint8_t first_byte = 0) {
    // Rounded up: 1755 bytes take 4 clusters, and an empty file takes none and keeps first cluster
    // 0. A folder gets one cluster whatever its contents.
    const uint32_t clusters = static_cast<uint32_t>((contents.size() + SECTOR - 1) / SECTOR);
    const uint32_t first = attributes & 0x10 ? Take(1) : clusters ? Take(clusters) : 0;
    uint8_t entry[32] = {};
    // The name must hold at least 11 characters, padded with spaces and without a dot. A nonzero
    // first_byte then replaces the first one, as 0xE5 does to mark an entry deleted.
    std::memcpy(entry, name, 11);
    if (first_byte) entry[0] = first_byte;
    entry[11] = attributes;
    PutLe16(entry + 22, 0x6000);  // 12:00
    PutLe16(entry + 24, 0x2A21);  // 1 January 2001
    PutLe16(entry + 20, static_cast<uint16_t>(first >> 16));
    PutLe16(entry + 26, static_cast<uint16_t>(first));
    if (!(attributes & 0x10)) PutLe32(entry + 28, static_cast<uint32_t>(contents.size()));
    AddEntry(folder, entry);
    for (uint32_t i = 0; i < clusters; ++i) {
      WriteBytes(ClusterOffset(first + i), contents.substr(size_t{i} * SECTOR, SECTOR));
    }
    return first;
  }
  // A long-name part that belongs to the short name behind it.
  void LongNamePart(const char* short_name, const char* part) {
    uint8_t entry[32] = {};
    // 0x40 marks the last part and 1 is its number, so this one entry holds the whole long name.
    // Call this just before Put of the short name, as entries go into the root in call order.
    entry[0] = 0x41;
    uint8_t sum = 0;
    // The checksum of the 11 short-name bytes: rotate the sum right by one bit, then add the next
    // byte. A reader uses it to tell that the part belongs to the short name.
    for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + short_name[i]);
    const size_t at[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (size_t i = 0; i < 13; ++i) {
      const size_t n = std::strlen(part);
      // The 13 UTF-16 units lie in three separate runs of the entry. A shorter name ends with one
      // 0 and is padded with 0xFFFF; "Long name.txt" has exactly 13 characters and needs neither.
      PutLe16(entry + at[i], i < n ? part[i] : i == n ? 0 : 0xFFFF);
    }
    entry[11] = 0x0F;
    entry[13] = sum;
    AddEntry(0, entry);
  }
  uint32_t RootCapacity() const {
    return kind_ == 2 ? root_clusters_ * SECTOR / 32 : layout_.root_entries;
  }
  uint32_t RootUsed() const { return root_used_; }

  // Call this last: the FATs, the free count and the next free cluster are taken from what Put has
  // allotted so far.
  void Finish() {
    uint8_t boot[SECTOR] = {0xEB, 0x3C, 0x90};
    std::memcpy(boot + 3, "MSWIN4.1", 8);
    PutLe16(boot + 11, SECTOR);
    boot[13] = 1;
    PutLe16(boot + 14, static_cast<uint16_t>(layout_.reserved));
    boot[16] = 2;
    PutLe16(boot + 17, static_cast<uint16_t>(layout_.root_entries));
    // FAT12 has 11 + 789 = 800 sectors and FAT16 39 + 4200 = 4239, which fit the 16-bit field.
    // FAT32 has 1064 + 66000 = 67064 and needs the 32-bit one; the field not used stays 0.
    if (Sectors() < 0x10000) PutLe16(boot + 19, static_cast<uint16_t>(Sectors()));
    else PutLe32(boot + 32, static_cast<uint32_t>(Sectors()));
    boot[21] = 0xF8;
    PutLe32(boot + 28, static_cast<uint32_t>(first_));
    if (kind_ == 2) {
      PutLe32(boot + 36, layout_.fat_sectors);
      PutLe32(boot + 44, root_cluster_);
      PutLe16(boot + 48, 1);
      PutLe16(boot + 50, 6);
      boot[66] = 0x29;
    } else {
      PutLe16(boot + 22, static_cast<uint16_t>(layout_.fat_sectors));
      boot[38] = 0x29;
    }
    boot[510] = 0x55;
    boot[511] = 0xAA;
    WriteSector(0, boot);
    if (kind_ == 2) {
      // Sector 6 is the backup that offset 50 names, and sector 7 repeats the FSInfo of sector 1
      // behind it. All lie within the 32 reserved sectors.
      WriteSector(6, boot);
      uint8_t info[SECTOR] = {};
      PutLe32(info, 0x41615252);
      PutLe32(info + 484, 0x61417272);
      uint32_t free = 0;
      // With a one-cluster root, 22 clusters are in use: the count is 65978 and the next free
      // cluster 24.
      for (uint32_t c = 2; c < fat_.size(); ++c) free += fat_[c] == 0;
      PutLe32(info + 488, free);
      PutLe32(info + 492, next_);
      // Little-endian, this puts 0x55 at byte 510 and 0xAA at byte 511, as in the boot sector.
      PutLe32(info + 508, 0xAA550000);
      WriteSector(1, info);
      WriteSector(7, info);
    }
    // Only the FAT's sectors that hold anything but zeros.
    std::vector<uint8_t> fat(size_t{layout_.fat_sectors} * SECTOR, 0);
    for (uint32_t c = 0; c < fat_.size(); ++c) SetEntry(fat.data(), c, fat_[c]);
    for (uint32_t copy = 0; copy < 2; ++copy) {
      for (uint32_t s = 0; s < layout_.fat_sectors; ++s) {
        const uint8_t* bytes = &fat[size_t{s} * SECTOR];
        bool zeros = true;
        for (uint32_t i = 0; i < SECTOR && zeros; ++i) zeros = bytes[i] == 0;
        if (!zeros) WriteSector(layout_.reserved + copy * layout_.fat_sectors + s, bytes);
      }
    }
  }

  uint64_t FatOffset(uint32_t copy) const {
    return (first_ + layout_.reserved + copy * layout_.fat_sectors) * SECTOR;
  }
  uint64_t RootOffset() const {
    return kind_ == 2 ? ClusterOffset(root_cluster_) : (first_ + data_ - root_sectors_) * SECTOR;
  }
  uint64_t ClusterOffset(uint32_t cluster) const {
    // Cluster 2 is the first of the data area. On FAT12 without an MBR it is sector 11, byte 5632.
    return (first_ + data_ + cluster - 2) * SECTOR;
  }

 private:
  uint32_t Take(uint32_t count) {
    const uint32_t first = next_;
    // Links adjacent clusters: Take(4) from cluster 2 sets entries 2, 3 and 4 to 3, 4 and 5, and
    // entry 5 to the end mark. The count must fit in the clusters left, as the index is not
    // checked.
    for (uint32_t i = 0; i < count; ++i) fat_[first + i] = i + 1 < count ? first + i + 1 : END_OF_CHAIN;
    next_ += count;
    return first;
  }
  void SetEntry(uint8_t* fat, uint32_t c, uint32_t value) {
    if (kind_ == 0) {
      value &= 0xFFF;
      // Two 12-bit entries share three bytes. Entry 2 takes byte 3 and the low half of byte 4;
      // entry 3 takes the high half of byte 4 and byte 5. The masks keep the neighbour's half.
      uint8_t* at = fat + c * 3 / 2;
      if (c & 1) {
        at[0] = static_cast<uint8_t>((at[0] & 0x0F) | (value & 0xF) << 4);
        at[1] = static_cast<uint8_t>(value >> 4);
      } else {
        at[0] = static_cast<uint8_t>(value);
        at[1] = static_cast<uint8_t>((at[1] & 0xF0) | value >> 8);
      }
    } else if (kind_ == 1) {
      PutLe16(fat + c * 2, static_cast<uint16_t>(value));
    } else {
      PutLe32(fat + c * 4, value);
    }
  }
  void AddEntry(uint32_t folder, const uint8_t* entry) {
    uint64_t at;
    if (folder == 0) {
      at = RootOffset() + root_used_++ * 32;
    } else {
      // A folder has one cluster, so it has room for 16 entries; a further one would land in the
      // cluster behind it.
      at = ClusterOffset(folder) + folder_used_[folder]++ * 32;
    }
    WriteBytes(at, std::string(reinterpret_cast<const char*>(entry), 32));
  }
  void WriteSector(uint64_t volume_sector, const uint8_t* bytes) {
    WriteBytes((first_ + volume_sector) * SECTOR, std::string(reinterpret_cast<const char*>(bytes), SECTOR));
  }
  void WriteBytes(uint64_t offset, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      image_.sectors[(offset + i) / SECTOR][(offset + i) % SECTOR] = static_cast<uint8_t>(bytes[i]);
    }
  }

  FuzzImage& image_;
  uint64_t first_;
  int kind_;
  Layout layout_;
  uint32_t root_clusters_;
  std::vector<uint32_t> fat_;
  uint32_t root_sectors_, data_;
  uint32_t root_cluster_ = 0, next_ = 2, root_used_ = 0;
  std::map<uint32_t, uint32_t> folder_used_;
};

}  // namespace

ImageChoice ChoiceOf(uint8_t byte) {
  // The low two bits run through four successive values, so each kind can be had with any setting
  // of the flag bits above them. Byte 68 gives kind 2 with bits 4 and 64 set; the last flag holds
  // for kind 2 only.
  const int kind = byte % 3;
  return {kind,           (byte & 4) != 0,  (byte & 8) != 0, (byte & 16) != 0,
          (byte & 32) != 0, kind == 2 && (byte & 64) != 0};
}

namespace {

FuzzImage BuiltImage(const ImageChoice& choice) {
  FuzzImage image;
  const uint64_t first = choice.mbr ? MBR_FIRST : 0;
  VolumeWriter volume(image, first, choice.kind,
                      choice.longest_root ? LONGEST_DIRECTORY * 32 / SECTOR : 1);
  volume.Put(0, "WIN95      ", "", 0x08);  // the label
  volume.Put(0, BOOT_NAME, BootText(), 0x27);
  volume.Put(0, "IO      SYS", std::string(3000, 'i'), 0x07);
  volume.Put(0, "COMMAND COM", std::string(2000, 'c'), 0x20);
  // A deleted entry takes the temporary file: the longest root keeps none.
  if (!choice.longest_root) volume.Put(0, "GONE    TXT", std::string(600, 'g'), 0x20, 0xE5);
  volume.LongNamePart("LONGNA~1TXT", "Long name.txt");
  volume.Put(0, "LONGNA~1TXT", std::string(900, 'l'), 0x20);
  const uint32_t folder = volume.Put(0, "DOS        ", "", 0x10);
  volume.Put(folder, "README  TXT", std::string(700, 'r'), 0x20);
  // Each empty file adds one root entry and takes no cluster, so the loop ends when the root is
  // full. A full one-cluster FAT32 root has 8 entries by now and gets FILL8 to FILL15; the growing
  // number keeps the names distinct.
  while ((choice.full_root || choice.longest_root) && volume.RootUsed() < volume.RootCapacity()) {
    const std::string name = "FILL" + std::to_string(volume.RootUsed()) + "       ";
    volume.Put(0, name.substr(0, 11).c_str(), "", 0x20);
  }
  volume.Finish();
  const uint64_t disk_sectors = first + volume.Sectors();
  image.file_bytes = disk_sectors * SECTOR + (choice.vhd ? SECTOR : 0);
  if (choice.mbr) {
    SparseBlocks::Sector& mbr = image.sectors[0];
    uint8_t* entry = &mbr[446];
    entry[0] = 0x80;
    entry[4] = choice.kind == 0 ? 0x01 : choice.kind == 1 ? 0x06 : 0x0C;
    PutLe32(entry + 8, static_cast<uint32_t>(first));
    PutLe32(entry + 12, static_cast<uint32_t>(volume.Sectors()));
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    image.regions.push_back({0, SECTOR});
  }
  image.regions.push_back({first * SECTOR, SECTOR});  // the boot sector
  if (choice.kind == 2) image.regions.push_back({(first + 1) * SECTOR, SECTOR});  // FSInfo
  image.regions.push_back({volume.FatOffset(0), SECTOR});
  image.regions.push_back({volume.FatOffset(1), SECTOR});
  image.regions.push_back({volume.RootOffset(), SECTOR});
  image.regions.push_back({volume.ClusterOffset(folder), SECTOR});
  if (choice.vhd) {
    // The footer is the sector just past the disk, which file_bytes counts but the volume and the
    // partition entry do not.
    SparseBlocks::Sector& footer = image.sectors[disk_sectors];
    std::memcpy(footer.data(), "conectix", 8);
    footer[63] = 2;  // fixed, big-endian
    image.regions.push_back({disk_sectors * SECTOR, SECTOR});
  }
  return image;
}

}  // namespace

// Each kind built once, on its first use.
const FuzzImage& BaseImage(const ImageChoice& choice) {
  static std::map<int, FuzzImage> built;
  // The key must cover each field BuiltImage reads, or two different choices would share one
  // image. Kind 2 with an MBR and a footer gives 2 + 4 + 8 = 14.
  const int key = choice.kind | choice.mbr << 2 | choice.vhd << 3 | choice.full_root << 4 |
                  choice.longest_root << 5;
  auto found = built.find(key);
  if (found == built.end()) found = built.emplace(key, BuiltImage(choice)).first;
  return found->second;
}

FuzzImage MutatedImage(const uint8_t* data, size_t size) {
  // A copy, so the kept image stays undamaged for later inputs. Empty input counts as a first byte
  // of 0; a short one leaves the remaining regions as built, and bytes past the last region are
  // ignored.
  FuzzImage image = BaseImage(ChoiceOf(size > 0 ? data[0] : 0));
  size_t at = 1;
  for (const Region& region : image.regions) {
    for (size_t i = 0; i < region.bytes && at < size; ++i, ++at) {
      const uint64_t offset = region.offset + i;
      image.sectors[offset / SECTOR][offset % SECTOR] = data[at];
    }
  }
  return image;
}

std::string SeedInput(uint8_t first) {
  const FuzzImage image = BaseImage(ChoiceOf(first));
  std::string input(1, static_cast<char>(first));
  for (const Region& region : image.regions) {
    for (size_t i = 0; i < region.bytes; ++i) {
      const uint64_t offset = region.offset + i;
      // A sector the map does not hold reads as zeros, so the input has a byte for each region
      // byte: 2561 in all for FAT12 without MBR or footer, which has five regions.
      const auto held = image.sectors.find(offset / SECTOR);
      input += static_cast<char>(held == image.sectors.end() ? 0 : held->second[offset % SECTOR]);
    }
  }
  return input;
}
