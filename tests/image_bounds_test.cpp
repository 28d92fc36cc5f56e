// A damaged or hostile FAT volume is refused quickly and within bounds: its geometry read in
// 64 bits and every region kept apart, the cluster count's type boundaries, directories capped
// and chains that loop found without memory in proportion to the volume.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "host/image/fat_directory.h"
#include "host/image/fat_geometry.h"
#include "host/image/fat_names.h"
#include "host/image/fat_volume.h"
#include "host/image/little_endian.h"
#include "host/posix/stop_signals.h"
#include "tests/sparse_blocks.h"

namespace {

using Sector = std::array<uint8_t, BOOT_SECTOR_BYTES>;

// A boot sector of 512-byte sectors and one-sector clusters: fixed_root gives FAT12's and
// FAT16's form (512 root entries), else FAT32's (root at cluster 2, FSInfo 1, backup 6).
struct BootFields {
  uint32_t clusters;
  bool fixed_root = true;
  uint32_t fat_sectors = 0;  // 0: as many as 4-byte entries need
  uint32_t fats = 2;
  uint16_t fsinfo = 1, backup = 6;
  uint8_t cluster_sectors = 1;
};

Sector BootSector(const BootFields& f) {
  Sector boot{};
  boot[0] = 0xEB;
  PutLe16(&boot[11], 512);
  boot[13] = f.cluster_sectors;
  const uint32_t reserved = f.fixed_root ? 1 : 32;
  PutLe16(&boot[14], static_cast<uint16_t>(reserved));
  boot[16] = static_cast<uint8_t>(f.fats);
  const uint32_t root_sectors = f.fixed_root ? 32 : 0;
  const uint32_t fat = f.fat_sectors ? f.fat_sectors : ((f.clusters + 2) * 4 + 511) / 512;
  if (f.fixed_root) PutLe16(&boot[17], 512);
  const uint32_t total = reserved + f.fats * fat + root_sectors + f.clusters * f.cluster_sectors;
  PutLe32(&boot[32], total);
  if (f.fixed_root && fat < 0x10000) {
    PutLe16(&boot[22], static_cast<uint16_t>(fat));
  } else {
    PutLe32(&boot[36], fat);
  }
  if (!f.fixed_root) {
    PutLe32(&boot[44], 2);
    PutLe16(&boot[48], f.fsinfo);
    PutLe16(&boot[50], f.backup);
  }
  boot[510] = 0x55;
  boot[511] = 0xAA;
  return boot;
}

std::string Read(const Sector& boot, FatGeometry* g, uint64_t volume_bytes = uint64_t{1} << 40) {
  return ReadFatGeometry(boot.data(), volume_bytes, g);
}

// The type comes from the cluster count alone; the boot sector's form must then fit it.
struct TypeRow {
  uint32_t clusters;
  bool fixed_root;
  FatType type;
  uint32_t fat_used_sectors;  // the entries the clusters need, in sectors
  const char* refusal;        // "" when the volume is taken
};

TEST(FatGeometryBounds, TheClusterCountAloneGivesTheType) {
  const TypeRow rows[] = {
      {4084, true, FatType::FAT12, 12, ""},
      {4085, true, FatType::FAT16, 16, ""},
      {65524, true, FatType::FAT16, 256, ""},
      {65525, true, FatType::FAT32, 0, "FAT32 with a fixed root directory"},
      {65525, false, FatType::FAT32, 512, ""},
      {65524, false, FatType::FAT16, 0, "no root directory"},
  };
  for (const TypeRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.clusters) + (row.fixed_root ? " fixed root" : " FAT32 form"));
    FatGeometry g;
    EXPECT_EQ(Read(BootSector({row.clusters, row.fixed_root}), &g), row.refusal);
    if (*row.refusal != '\0') continue;
    EXPECT_EQ(g.type, row.type);
    EXPECT_EQ(g.clusters, row.clusters);
    EXPECT_EQ(g.fat_used_sectors, row.fat_used_sectors);
    EXPECT_EQ(g.data_first_sector + g.clusters, g.total_sectors);
  }
}

// Numbers that a 32-bit sum wraps round onto a plausible layout, regions that would overlap
// the boot sector or each other, and FAT32's reserved sectors out of place.
TEST(FatGeometryBounds, ALayoutThatDoesNotFitTheVolumeIsRefused) {
  struct Row {
    const char* what;
    BootFields fields;
    const char* refusal;
  };
  const Row rows[] = {
      {"two copies of 0x80000040 sectors", {70000, false, 0x80000040},
       "2 FAT copies of 2147483712 sectors in a volume of 70160"},
      {"two copies of 0x80000000 sectors, the root at the reserved ones", {5000, true, 0x80000000},
       "2 FAT copies of 2147483648 sectors in a volume of 5033"},
      {"a FAT too short", {70000, false, 500}, "a FAT too short for its 70000 clusters"},
      {"FSInfo behind the reserved sectors", {70000, false, 0, 2, 32, 6},
       "an FSInfo sector at 32, outside the 32 reserved sectors"},
      {"the backup behind the reserved sectors", {70000, false, 0, 2, 1, 40},
       "a backup boot sector at 40, outside the 32 reserved sectors"},
      {"FSInfo on the backup", {70000, false, 0, 2, 6, 6},
       "the FSInfo sector and the backup boot sector both at 6"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FatGeometry g;
    EXPECT_EQ(Read(BootSector(row.fields), &g), row.refusal);
  }
}

TEST(FatGeometryBounds, FatThirtyTwoKeepsItsReservedSectorsApart) {
  FatGeometry g;
  ASSERT_EQ(Read(BootSector({70000, false}), &g), "");
  EXPECT_EQ(g.fsinfo_sector, 1u);
  EXPECT_EQ(g.backup_boot_sector, 6u);
  EXPECT_EQ(g.FatStart(1), 32u + g.fat_sectors);
  // 0 and 0xFFFF both mean there is none.
  ASSERT_EQ(Read(BootSector({70000, false, 0, 2, 0xFFFF, 0xFFFF}), &g), "");
  EXPECT_EQ(g.fsinfo_sector, 0u);
  EXPECT_EQ(g.backup_boot_sector, 0u);
}

// A FAT32 volume of the fields on a disk in memory that holds just that volume.
struct MemoryVolume {
  explicit MemoryVolume(const BootFields& fields, uint8_t background = 0) {
    const Sector boot = BootSector(fields);
    disk = std::make_unique<SparseBlocks>(Le32(&boot[32]), background);
    disk->Put(0, boot.data(), boot.size());
    fat_at = uint64_t{Le16(&boot[14])} * BLOCK_SECTOR;
  }
  // Sets a FAT32 entry in both copies, before the volume is opened.
  void Link(uint32_t cluster, uint32_t next) {
    uint8_t bytes[4];
    PutLe32(bytes, next);
    const uint64_t copy = uint64_t{Le32(&disk->sectors[0][36])} * BLOCK_SECTOR;
    for (const uint64_t at : {fat_at, fat_at + copy}) disk->Put(at + cluster * 4, bytes, 4);
  }
  std::unique_ptr<FatVolume> Open() {
    std::string refusal;
    std::unique_ptr<FatVolume> volume = FatVolume::Open(*disk, &refusal);
    EXPECT_EQ(refusal, "");
    return volume;
  }

  std::unique_ptr<SparseBlocks> disk;
  uint64_t fat_at;
};

constexpr uint32_t END = 0x0FFFFFFF;
// Nearly 2 TiB of 8 KiB clusters: all that FAT32 numbers, nearly.
const BootFields TwoTerabytes{268000000, false, 0, 2, 1, 6, 16};

TEST(FatDirectoryBounds, ARootWhoseChainLoopsIsRefusedWithoutReadingTheVolume) {
  MemoryVolume memory(TwoTerabytes);
  memory.Link(2, 3);
  memory.Link(3, 2);
  std::unique_ptr<FatVolume> volume = memory.Open();
  ASSERT_TRUE(volume);
  ASSERT_EQ(volume->Geometry().clusters, 268000000u);
  memory.disk->sectors_read = 0;  // opening compared the FAT copies
  FatDirectory root;
  EXPECT_EQ(root.Load(*volume, 2), EIO);
  // 2 MiB of directory is 256 clusters of 8 KiB; their two FAT sectors are all it reads.
  EXPECT_LT(memory.disk->sectors_read, 10u);
}

TEST(FatDirectoryBounds, DosLimitOfEntriesIsLoadedAndOneClusterMoreRefused) {
  MemoryVolume memory({70000, false});  // 512-byte clusters of 16 entries
  const uint32_t last = 2 + MOST_DIRECTORY_ENTRIES / 16 - 1;
  for (uint32_t cluster = 2; cluster < last; ++cluster) memory.Link(cluster, cluster + 1);
  memory.Link(last, END);
  {
    std::unique_ptr<FatVolume> volume = memory.Open();
    FatDirectory root;
    ASSERT_EQ(root.Load(*volume, 2), 0);
    EXPECT_EQ(root.Count(), MOST_DIRECTORY_ENTRIES);
  }
  memory.Link(last, last + 1);
  memory.Link(last + 1, END);
  std::unique_ptr<FatVolume> volume = memory.Open();
  FatDirectory root;
  EXPECT_EQ(root.Load(*volume, 2), EIO);
}

// The whole program on that looping root, in a sparse 2 TiB image file: the find fails, the boot
// file cannot be located, and the run ends as that ends it, in a few MiB, not 17 GiB and an abort.
TEST(FatDirectoryBounds, ARunOnARootThatLoopsEndsAsWithoutABootFileInLittleMemory) {
  const std::filesystem::path image =
      std::filesystem::temp_directory_path() / ("bounds-" + std::to_string(getpid()) + ".img");
  MemoryVolume memory(TwoTerabytes);
  memory.Link(2, 3);
  memory.Link(3, 2);
  const int fd = open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  bool written = ftruncate(fd, static_cast<off_t>(memory.disk->Sectors() * BLOCK_SECTOR)) == 0;
  for (const auto& [sector, bytes] : memory.disk->sectors) {
    written = written && pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(sector * BLOCK_SECTOR)) ==
                             static_cast<ssize_t>(bytes.size());
  }
  close(fd);
  if (!written) {
    std::filesystem::remove(image);
    GTEST_SKIP() << "no sparse 2 TiB file can be made in " << image.parent_path();
  }
  const pid_t child = fork();
  if (child == 0) {
    setenv("TOLVERIN_DRIVE_C", image.c_str(), 1);
    setenv("TOLVERIN_ANSWERS", "ok", 1);
    setenv("TOLVERIN_UI", "script", 1);
    execl(TOLVERIN_BINARY, TOLVERIN_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  std::filesystem::remove(image);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "KiB at the peak";
}

// On a full 2 TiB volume a search for a free cluster walks a 1 GiB FAT, and the comparison of the
// copies at open reads both: a stop ends either at the next entry or sector, the host then ending
// the run.
TEST(FatVolumeBounds, AStopSignalEndsAWalkOverTheWholeFatAtOnce) {
  const struct {
    const char* walk;
    bool at_open;
  } rows[] = {{"free-cluster search", false}, {"the copies compared at open", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.walk);
    MemoryVolume memory(TwoTerabytes, 0xFF);  // every entry reads as the end of a chain
    std::unique_ptr<FatVolume> volume = row.at_open ? nullptr : memory.Open();
    ASSERT_TRUE(row.at_open || volume);
    uint64_t read_at_stop = 0;
    memory.disk->on_read = [&] {
      if (memory.disk->sectors_read >= 50 && read_at_stop == 0) {
        read_at_stop = memory.disk->sectors_read;
        stop_signal_pending = SIGTERM;
      }
    };
    if (row.at_open) {
      std::string refusal;
      EXPECT_EQ(FatVolume::Open(*memory.disk, &refusal), nullptr);
      EXPECT_NE(refusal.find(std::strerror(EINTR)), std::string::npos) << refusal;
    } else {
      uint32_t cluster;
      EXPECT_EQ(volume->Allocate(&cluster), EINTR);
    }
    stop_signal_pending = 0;
    EXPECT_EQ(memory.disk->sectors_read, read_at_stop) << "nothing read after the stop";
  }
}

// Only trailing spaces pad a stored name: one with a space inside is a name of its own.
TEST(FatNameBounds, AStoredNameIsCutOnlyAtItsPadding) {
  const struct {
    const char* raw;
    const char* text;
  } rows[] = {
      {"MSDOS   SYS", "MSDOS.SYS"},
      {"MSDOS \xCB SYS", "MSDOS \xCB.SYS"},
      {"MSDOS   S Y", "MSDOS.S Y"},
      {"README     ", "README"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ShortNameText(reinterpret_cast<const uint8_t*>(row.raw)), row.text) << row.raw;
  }
}

}  // namespace
