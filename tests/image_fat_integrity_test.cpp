// Whatever the FAT and the directories of a volume say, the FAT drive loses no other file: a
// chain is freed only as far as its file's size, copies of the FAT that differ are refused but
// where the volume's own note says a change of the drive's was stopped there, and a directory's
// end stays marked. The volumes are made by mkfs.fat and mtools, then spoiled byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/image/fat_change_note.h"
#include "host/image/fat_directory.h"
#include "host/image/fat_geometry.h"
#include "host/image/little_endian.h"
#include "host/image/open_image.h"
#include "host/posix/complaint.h"
#include "tests/image_disk.h"
#include "tests/image_switch.h"

namespace {

using Names = std::vector<std::string>;

// 50 bytes, so the file fills one cluster whatever the cluster size, and its first cluster is also
// its last. The chain tests rely on this when they spoil the entry of its last cluster.
const std::string OldBoot = "[Paths]\r\nWinDir=C:\\WINDOWS\r\n[Options]\r\nBootWin=1\r\n";

// 5700 bytes: 28 for the head, 5650 for the hundred comment lines (43 to 72 bytes each) and 22 for
// the tail. In 512-byte clusters that is a chain of 12, so a switch from OldBoot has to allocate
// and link, not just overwrite one cluster.
std::string NewBoot() {
  std::string text = "[Paths]\r\nWinDir=C:\\WINDOWS\r\n";
  for (int i = 0; i < 100; ++i) text += ";" + std::string(40 + i % 30, 'x') + "\r\n";
  return text + "[Options]\r\nBootWin=0\r\n";
}

// An image's volume as bytes, read and spoiled in place, then put back.
class RawVolume {
 public:
  // Takes a snapshot: what a drive writes later is not seen here, so tests build a second
  // RawVolume to look at the result. bytes_ and base_ must be set before the body runs, since At()
  // uses both. The image is held by reference and must outlive this object.
  explicit RawVolume(const TempImage& image)
      : image_(image), bytes_(image.Bytes()), base_(image.VolumeOffset()) {
    EXPECT_EQ(ReadFatGeometry(At(0), bytes_.size() - base_, &g), "");
  }
  // Writes the whole snapshot back, so whatever reached the image after the constructor ran would
  // be undone. Call it before a drive is opened.
  void Save() const { image_.Restore(bytes_); }

  // The offset counts from the start of the volume, not of the image, so the partition's offset is
  // added here and nowhere else. There is no bounds check.
  uint8_t* At(uint64_t offset) { return reinterpret_cast<uint8_t*>(&bytes_[base_ + offset]); }
  uint64_t Fat(uint32_t copy) const {
    return uint64_t{g.reserved_sectors + copy * g.fat_sectors} * g.sector_bytes;
  }
  // The offset of an entry within one FAT copy. FAT12 packs two entries into three bytes: cluster
  // 4 starts at byte 6, cluster 5 at byte 7 (5 + 2), halfway through the pair.
  uint64_t EntryOffset(uint32_t cluster) const {
    return g.type == FatType::FAT12 ? cluster + cluster / 2
                                    : uint64_t{cluster} * (g.type == FatType::FAT16 ? 2 : 4);
  }
  // The raw entry, all 32 bits of FAT32's.
  uint32_t Entry(uint32_t cluster, uint32_t copy = 0) {
    const uint8_t* p = At(Fat(copy) + EntryOffset(cluster));
    if (g.type == FatType::FAT32) return Le32(p);
    if (g.type == FatType::FAT16) return Le16(p);
    // An odd cluster has the upper 12 bits of the two bytes read, an even one the lower 12.
    return cluster & 1 ? Le16(p) >> 4 : Le16(p) & 0xFFF;
  }
  void SetEntry(uint32_t cluster, uint32_t value, uint32_t copy) {
    uint8_t* p = At(Fat(copy) + EntryOffset(cluster));
    // The whole 32 bits go in, the top four included, so a test can set those bits too; a caller
    // who wants the old ones kept must put them into the value.
    if (g.type == FatType::FAT32) return PutLe32(p, value);
    if (g.type == FatType::FAT16) return PutLe16(p, static_cast<uint16_t>(value));
    // A FAT12 entry shares one of its two bytes with its neighbour, so the neighbour's four bits
    // are read first and written back unchanged.
    const uint16_t old = Le16(p);
    PutLe16(p, static_cast<uint16_t>(cluster & 1 ? (old & 0x000F) | value << 4
                                                 : (old & 0xF000) | (value & 0xFFF)));
  }
  void SetEntry(uint32_t cluster, uint32_t value) {
    // Alters every copy alike, so the volume is spoiled without the copies differing; a difference
    // alone could get it refused at opening.
    for (uint32_t copy = 0; copy < g.fats; ++copy) SetEntry(cluster, value, copy);
  }
  // The bytes of each copy that the entries of the clusters fill.
  uint64_t EntryBytes() const {
    // Entries 0 and 1 belong to no cluster, hence the 2. FAT12 rounds up to a whole byte: 2847
    // clusters make 2849 entries, which fill 4274 bytes.
    const uint64_t n = uint64_t{g.clusters} + 2;
    return g.type == FatType::FAT12 ? (n * 3 + 1) / 2 : EntryOffset(g.clusters + 2);
  }
  uint32_t EndOfChain() const {
    // The highest of the eight end marks of each type. LastCluster() takes the other seven too, as
    // programs differ in which they write.
    return g.type == FatType::FAT12 ? 0xFFF : g.type == FatType::FAT16 ? 0xFFFF : 0x0FFFFFFF;
  }
  uint32_t FirstFree() {
    for (uint32_t c = 2; c <= g.clusters + 1; ++c) {
      // The mask drops FAT32's top four bits, which are no part of the cluster number, so
      // 0xF0000000 counts as free. The narrower types are not affected by it.
      if ((Entry(c) & 0x0FFFFFFF) == 0) return c;
    }
    // No cluster has the number 0, so it can stand for a full volume. The tests use the result
    // unchecked and need an image with room left.
    return 0;
  }
  uint32_t FreeClusters() {
    uint32_t free = 0;
    for (uint32_t c = 2; c <= g.clusters + 1; ++c) free += (Entry(c) & 0x0FFFFFFF) == 0;
    return free;
  }

  // The root's entry at index (FAT32's root is its first cluster here), and the index of the
  // entry with the 11-byte short name.
  uint8_t* Root(size_t index) {
    const uint64_t first = g.type == FatType::FAT32 ? g.ClusterSector(g.root_cluster)
                                                    : g.root_first_sector;
    return At(first * g.sector_bytes + index * ENTRY_BYTES);
  }
  size_t Find(const char* short_name) {
    for (size_t i = 0;; ++i) {
      if (std::memcmp(Root(i), short_name, 11) == 0) return i;
    }
  }
  uint32_t FirstCluster(const char* short_name) {
    return ::FirstCluster(Root(Find(short_name)), g.type);
  }
  // The same in a folder of the root's or deeper, by its first cluster: the entries of its first
  // cluster.
  uint8_t* InFolder(uint32_t folder, size_t index) {
    return At(uint64_t{g.ClusterSector(folder)} * g.sector_bytes + index * ENTRY_BYTES);
  }
  uint32_t FirstClusterIn(uint32_t folder, const char* short_name) {
    for (size_t i = 0;; ++i) {
      if (std::memcmp(InFolder(folder, i), short_name, 11) == 0) {
        return ::FirstCluster(InFolder(folder, i), g.type);
      }
    }
  }
  uint32_t LastCluster(const char* short_name) {
    uint32_t cluster = FirstCluster(short_name);
    while ((Entry(cluster) & 0x0FFFFFFF) < EndOfChain() - 7) cluster = Entry(cluster) & 0x0FFFFFFF;
    return cluster;
  }

  FatGeometry g;

 private:
  const TempImage& image_;
  std::string bytes_;
  uint64_t base_;
};

std::unique_ptr<FatDrive> Open(const TempImage& image, std::string* refusal) {
  return OpenImageDrive(image.Setting(), std::nullopt, refusal);
}

// One image for each width of FAT entry: 12, 16 and 32 bits.
const std::vector<ImageKind> EveryFat = {ImageKind::FLOPPY_FAT12, ImageKind::DISK_FAT16,
                                         ImageKind::DISK_FAT32};

// A boot file, IO.SYS behind it and free space behind that, as mtools lays them out.
void FillSmall(TempImage& image) {
  image.Put("msdos.sys", OldBoot, 0x27);
  // Ten clusters where a cluster has 512 bytes. Its contents are one repeated letter, so a cluster
  // of it that was overwritten shows when the file is read back.
  image.Put("IO.SYS", std::string(5000, 'i'), 0x07);
}

// The size of the boot file calls for one cluster, but its entry leads on to a second. Freeing by
// the chain alone would free clusters of IO.SYS, or those the new file has just taken, or go round
// in a circle; the contents and fsck.fat would show the damage.
TEST(FatIntegrity, AChainThatRunsOnPastItsFileIsFreedOnlyAsFarAsTheSize) {
  struct Case {
    const char* what;
    std::function<uint32_t(RawVolume&)> points_to;  // where the boot file's last cluster leads
  };
  const std::vector<Case> cases = {
      {"into the first free cluster, which the new file takes", [](RawVolume& v) { return v.FirstFree(); }},
      {"into another file's chain", [](RawVolume& v) { return v.FirstCluster("IO      SYS"); }},
      {"back to its own first cluster", [](RawVolume& v) { return v.FirstCluster("MSDOS   SYS"); }},
  };
  for (const ImageKind kind : EveryFat) {
    TempImage image(kind);
    FillSmall(image);
    // Each case starts from these bytes, so damage from one case can't reach the next and the
    // image is made only once per kind.
    const std::string fresh = image.Bytes();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(KindName(kind)) + ": " + c.what);
      image.Restore(fresh);
      RawVolume raw(image);
      // Both arguments are worked out from the chain as it still is; only then is the entry
      // changed.
      raw.SetEntry(raw.LastCluster("MSDOS   SYS"), c.points_to(raw));
      raw.Save();
      std::string refusal;
      {
        std::unique_ptr<FatDrive> drive = Open(image, &refusal);
        ASSERT_TRUE(drive) << refusal;
        ASSERT_EQ(SwitchThroughDrive(*drive, "MSDOS.SYS", NewBoot()), 0);
        // A second change must find a sound volume behind the first: it frees the 12-cluster
        // chain, where clusters have 512 bytes, that the first one wrote.
        ASSERT_EQ(SwitchThroughDrive(*drive, "MSDOS.SYS", OldBoot), 0) << "and the next run";
      }
      // The drive is closed by now, so mtools and fsck.fat read a finished image.
      EXPECT_EQ(image.Get("msdos.sys"), OldBoot);
      EXPECT_EQ(image.Get("IO.SYS"), std::string(5000, 'i'));
      EXPECT_EQ(image.Problems(), Names{});
    }
  }
}

// A cluster within the boot file's size that another file or a directory uses too, as fsck.fat
// finds cross-linked files: the boot file is neither read, written anew nor deleted, and the
// volume is left as it was, with a notice that says what was found. Each on two layouts: the
// files as mtools lays them from the volume's start, and behind a gap of free clusters that
// puts their FAT entries in a later FAT sector.
TEST(FatIntegrity, ABootFileThatSharesAClusterWithinItsSizeIsLeftAsItIs) {
  struct Case {
    const char* what;
    bool fat32_only;
    // Spoils the volume: a link, or another entry's first cluster, into the boot file's chain.
    std::function<void(RawVolume&, uint32_t boot_size)> spoil;
  };
  const auto size_of = [](RawVolume& v, const char* name) {
    return v.Root(v.Find(name)) + entry_field::SIZE;
  };
  const auto second = [](RawVolume& v, const char* name) {
    return v.Entry(v.FirstCluster(name)) & 0x0FFFFFFF;
  };
  const std::vector<Case> cases = {
      {"its chain runs into the root directory's first cluster", true,
       [&](RawVolume& v, uint32_t size) {
         v.SetEntry(v.LastCluster("MSDOS   SYS"), v.g.root_cluster);
         PutLe32(size_of(v, "MSDOS   SYS"), size + v.g.ClusterBytes());
       }},
      {"its chain runs into another file's last clusters", false,
       [&](RawVolume& v, uint32_t size) {
         v.SetEntry(v.LastCluster("MSDOS   SYS"), second(v, "IO      SYS"));
         PutLe32(size_of(v, "MSDOS   SYS"), size + v.g.ClusterBytes());
       }},
      {"another file's chain joins it within that file's size", false,
       [&](RawVolume& v, uint32_t) {
         v.SetEntry(v.FirstCluster("IO      SYS"), second(v, "MSDOS   SYS"));
       }},
      {"its chain runs into another file's first cluster", false,
       [&](RawVolume& v, uint32_t size) {
         v.SetEntry(v.LastCluster("MSDOS   SYS"), v.FirstCluster("COMMAND COM"));
         PutLe32(size_of(v, "MSDOS   SYS"), size + v.g.ClusterBytes());
       }},
      {"another entry starts at its first cluster", false,
       [&](RawVolume& v, uint32_t) {
         SetFirstCluster(v.Root(v.Find("COMMAND COM")), v.FirstCluster("MSDOS   SYS"), v.g.type);
       }},
  };
  std::vector<std::string> notices;
  WhenNoticed([&notices](const std::string& notice) { notices.push_back(notice); });
  const std::string boot = NewBoot() + NewBoot() + NewBoot();
  for (const ImageKind kind : EveryFat) {
    for (const bool gap : {false, true}) {
      TempImage image(kind);
      if (gap) image.Put("GAP.BIN", std::string(600 << 10, 'g'));
      image.Put("msdos.sys", boot, 0x27);
      image.Put("IO.SYS", std::string(5000, 'i'), 0x07);
      image.Put("COMMAND.COM", std::string(3000, 'c'));
      if (gap) image.Remove("GAP.BIN");
      const std::string fresh = image.Bytes();
      for (const Case& c : cases) {
        if (c.fat32_only && kind != ImageKind::DISK_FAT32) continue;
        SCOPED_TRACE(std::string(KindName(kind)) + (gap ? " behind a gap: " : ": ") + c.what);
        image.Restore(fresh);
        RawVolume raw(image);
        c.spoil(raw, static_cast<uint32_t>(boot.size()));
        raw.Save();
        const std::string spoiled = image.Bytes();
        notices.clear();
        std::string refusal;
        std::unique_ptr<FatDrive> drive = Open(image, &refusal);
        ASSERT_TRUE(drive) << refusal;
        DriveEntry entry;
        ASSERT_EQ(drive->Find(ROOT_DIRECTORY, "MSDOS.SYS", &entry), 0);
        std::unique_ptr<DriveFile> file;
        EXPECT_EQ(drive->OpenRead(ROOT_DIRECTORY, entry, &file), EUCLEAN);
        EXPECT_EQ(drive->Create(ROOT_DIRECTORY, "MSDOS.SYS", &entry, 0x20, &file), EUCLEAN);
        EXPECT_EQ(drive->Delete(ROOT_DIRECTORY, entry), EUCLEAN);
        drive.reset();
        EXPECT_TRUE(image.Bytes() == spoiled) << "the volume changed";
        ASSERT_FALSE(notices.empty());
        EXPECT_NE(notices[0].find("MSDOS.SYS shares clusters"), std::string::npos) << notices[0];
        EXPECT_NE(notices[0].find("run fsck.fat"), std::string::npos) << notices[0];
      }
    }
  }
  WhenNoticed(nullptr);
}

// The notice names the other entry as the volume spells it, and a name's bytes may be anybody's:
// an escape sequence, an 8-bit CSI, a bell reach the terminal as question marks.
TEST(FatIntegrity, TheNoticeOfASharedClusterNamesTheOtherEntryInPrintableAscii) {
  std::vector<std::string> notices;
  WhenNoticed([&notices](const std::string& notice) { notices.push_back(notice); });
  TempImage image(ImageKind::DISK_FAT16);
  image.Put("msdos.sys", NewBoot(), 0x27);
  image.Put("COMMAND.COM", std::string(3000, 'c'));
  RawVolume raw(image);
  uint8_t* other = raw.Root(raw.Find("COMMAND COM"));
  std::memcpy(other, "\x1b[2J\x9b\x07\xe9\x80\x7f\xff" "A", 11);
  SetFirstCluster(other, raw.FirstCluster("MSDOS   SYS"), raw.g.type);
  raw.Save();
  std::string refusal;
  std::unique_ptr<FatDrive> drive = Open(image, &refusal);
  ASSERT_TRUE(drive) << refusal;
  DriveEntry entry;
  ASSERT_EQ(drive->Find(ROOT_DIRECTORY, "MSDOS.SYS", &entry), 0);
  std::unique_ptr<DriveFile> file;
  EXPECT_EQ(drive->OpenRead(ROOT_DIRECTORY, entry, &file), EUCLEAN);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("where ?[2J????.??A starts"), std::string::npos) << notices[0];
  WhenNoticed(nullptr);
}

// Damage anywhere in the directory tree, below the root too, as fsck.fat finds it: a cluster of
// the boot file's that a file or a directory elsewhere uses, or an entry or a directory on a
// cluster the FAT marks free, which a new file would be written over. The program's first
// request is refused, before anything changes, with a notice that names what was found; the
// volume as built switches.
TEST(FatIntegrity, DamageAnywhereInTheTreeIsRefusedBeforeAnythingChanges) {
  struct Case {
    const char* what;
    // Spoils the volume, given the first clusters of SUB, SUB\DEEP and SUB\X.BIN.
    std::function<void(RawVolume&, uint32_t sub, uint32_t deep, uint32_t x)> spoil;
    bool boot_file_alone;  // only the boot file's own chain is at fault: its open is refused
    const char* notice;
  };
  const auto runs_into = [](RawVolume& v, uint32_t cluster) {
    v.SetEntry(v.LastCluster("MSDOS   SYS"), cluster);
    uint8_t* size = v.Root(v.Find("MSDOS   SYS")) + entry_field::SIZE;
    PutLe32(size, Le32(size) + v.g.ClusterBytes());
  };
  const std::vector<Case> cases = {
      {"the boot file runs into a file in a folder", [&](RawVolume& v, uint32_t, uint32_t, uint32_t x) {
         runs_into(v, x);
       }, true, "MSDOS.SYS shares clusters, as its cluster * is where SUB\\X.BIN starts"},
      {"the boot file runs into a folder's folder", [&](RawVolume& v, uint32_t, uint32_t deep, uint32_t) {
         runs_into(v, deep);
       }, true, "is where SUB\\DEEP starts"},
      {"the boot file runs into a folder's second cluster",
       [&](RawVolume& v, uint32_t sub, uint32_t, uint32_t) {
         const uint32_t second = v.FirstFree();
         v.SetEntry(sub, second);
         v.SetEntry(second, v.EndOfChain());
         runs_into(v, second);
       }, true, "MSDOS.SYS shares clusters, as its cluster *"},
      {"a file in the root on clusters the FAT marks free",
       [](RawVolume& v, uint32_t, uint32_t, uint32_t) {
         for (uint32_t c = v.FirstCluster("IO      SYS"), next; c != 0; c = next) {
           next = v.Entry(c) & 0x0FFFFFFF;
           v.SetEntry(c, 0);
           if (next >= v.EndOfChain() - 7) break;
         }
       }, false, "IO.SYS starts at cluster *, which the FAT marks free"},
      {"a file in a folder whose first cluster the FAT marks free",
       [](RawVolume& v, uint32_t, uint32_t, uint32_t x) { v.SetEntry(x, 0); },
       false, "SUB\\X.BIN starts at cluster *, which the FAT marks free"},
      {"a folder on a cluster the FAT marks free",
       [](RawVolume& v, uint32_t, uint32_t deep, uint32_t) { v.SetEntry(deep, 0); },
       false, "the directory SUB\\DEEP takes cluster *, which the FAT marks free"},
      {"a folder's folder that is the folder itself",
       [](RawVolume& v, uint32_t sub, uint32_t, uint32_t) {
         size_t i = 0;
         while (std::memcmp(v.InFolder(sub, i), "DEEP       ", 11) != 0) ++i;
         SetFirstCluster(v.InFolder(sub, i), sub, v.g.type);
       }, false, "the directory SUB\\DEEP takes cluster *, which the directory SUB takes already"},
      {"a folder whose chain loops",
       [](RawVolume& v, uint32_t sub, uint32_t, uint32_t) { v.SetEntry(sub, sub); },
       false, "the directory SUB's chain loops back to cluster *"},
      {"a file that starts in a folder's cluster",
       [](RawVolume& v, uint32_t, uint32_t deep, uint32_t) {
         SetFirstCluster(v.Root(v.Find("IO      SYS")), deep, v.g.type);
       }, false, "IO.SYS starts at cluster *, which the directory SUB\\DEEP takes"},
  };
  std::vector<std::string> notices;
  WhenNoticed([&notices](const std::string& notice) { notices.push_back(notice); });
  const std::string boot = NewBoot() + NewBoot();
  // The notice with each cluster number in it as a star.
  const auto starred = [](const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
        out += text[i];
      } else if (i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1]))) {
        out += '*';
      }
    }
    return out;
  };
  for (const ImageKind kind : EveryFat) {
    TempImage image(kind);
    image.Put("msdos.sys", boot, 0x27);
    image.Put("IO.SYS", std::string(5000, 'i'), 0x07);
    image.MakeFolder("SUB");
    image.Put("SUB\\X.BIN", std::string(3000, 'x'));
    image.MakeFolder("SUB\\DEEP");
    image.Put("SUB\\DEEP\\Y.BIN", std::string(2000, 'y'));
    const std::string fresh = image.Bytes();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(KindName(kind)) + ": " + c.what);
      image.Restore(fresh);
      RawVolume raw(image);
      const uint32_t sub = raw.FirstCluster("SUB        ");
      c.spoil(raw, sub, raw.FirstClusterIn(sub, "DEEP       "), raw.FirstClusterIn(sub, "X       BIN"));
      raw.Save();
      const std::string spoiled = image.Bytes();
      notices.clear();
      std::string refusal;
      {
        std::unique_ptr<FatDrive> drive = Open(image, &refusal);
        ASSERT_TRUE(drive) << refusal;
        DriveEntry entry;
        ASSERT_EQ(drive->Find(ROOT_DIRECTORY, "MSDOS.SYS", &entry), 0);
        std::unique_ptr<DriveFile> file;
        EXPECT_EQ(drive->OpenRead(ROOT_DIRECTORY, entry, &file), EUCLEAN);
      }
      if (!c.boot_file_alone) {
        // Whatever the drive is asked first, a new file's create too.
        std::unique_ptr<FatDrive> drive = Open(image, &refusal);
        ASSERT_TRUE(drive) << refusal;
        EXPECT_EQ(SwitchThroughDrive(*drive, "MSDOS.SYS", NewBoot()), EUCLEAN);
      }
      EXPECT_TRUE(image.Bytes() == spoiled) << "the volume changed";
      ASSERT_FALSE(notices.empty());
      EXPECT_NE(starred(notices[0]).find(c.notice), std::string::npos) << notices[0];
      EXPECT_NE(notices[0].find("nothing was changed; run fsck.fat"), std::string::npos);
    }
    SCOPED_TRACE(std::string(KindName(kind)) + ": as built");
    image.Restore(fresh);
    std::string refusal;
    std::unique_ptr<FatDrive> drive = Open(image, &refusal);
    ASSERT_TRUE(drive) << refusal;
    EXPECT_EQ(SwitchThroughDrive(*drive, "MSDOS.SYS", NewBoot()), 0);
    drive.reset();
    EXPECT_EQ(image.Get("SUB\\DEEP\\Y.BIN"), std::string(2000, 'y'));
    EXPECT_EQ(image.Problems(), Names{});
  }
  WhenNoticed(nullptr);
}

// An entry that starts at a cluster the FAT holds free, as fsck.fat finds it: a file written anew
// would take that cluster, overwrite what the entry names and share it. Neither the temporary
// file nor the boot file is written then, and the volume is left as it was.
TEST(FatIntegrity, NoFileIsWrittenAnewWhileAnEntryStartsAtAFreeCluster) {
  struct Case {
    const char* what;
    const char* named;  // in the notice
    std::function<void(RawVolume&)> spoil;
  };
  const std::vector<Case> cases = {
      {"another file's first cluster freed", "IO.SYS",
       [](RawVolume& v) { v.SetEntry(v.FirstCluster("IO      SYS"), 0); }},
      {"an empty file naming the first free cluster", "EMPTY",
       [](RawVolume& v) { SetFirstCluster(v.Root(v.Find("EMPTY      ")), v.FirstFree(), v.g.type); }},
      {"the boot file's own first cluster freed", "MSDOS.SYS",
       [](RawVolume& v) { v.SetEntry(v.FirstCluster("MSDOS   SYS"), 0); }},
  };
  std::vector<std::string> notices;
  WhenNoticed([&notices](const std::string& notice) { notices.push_back(notice); });
  for (const ImageKind kind : EveryFat) {
    TempImage image(kind);
    FillSmall(image);
    image.Put("EMPTY", "");
    const std::string fresh = image.Bytes();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(KindName(kind)) + ": " + c.what);
      image.Restore(fresh);
      RawVolume raw(image);
      c.spoil(raw);
      raw.Save();
      const std::string spoiled = image.Bytes();
      notices.clear();
      std::string refusal;
      std::unique_ptr<FatDrive> drive = Open(image, &refusal);
      ASSERT_TRUE(drive) << refusal;
      std::unique_ptr<DriveFile> file;
      EXPECT_EQ(drive->Create(ROOT_DIRECTORY, "$$TEMP$$.$$$", nullptr, 0x20, &file), EUCLEAN);
      DriveEntry entry;
      ASSERT_EQ(drive->Find(ROOT_DIRECTORY, "MSDOS.SYS", &entry), 0);
      EXPECT_EQ(drive->Create(ROOT_DIRECTORY, "MSDOS.SYS", &entry, 0x20, &file), EUCLEAN);
      drive.reset();
      EXPECT_TRUE(image.Bytes() == spoiled) << "the volume changed";
      ASSERT_FALSE(notices.empty());
      EXPECT_NE(notices[0].find(std::string(c.named) + " starts at cluster"), std::string::npos)
          << notices[0];
      EXPECT_NE(notices[0].find("run fsck.fat"), std::string::npos) << notices[0];
    }
  }
  WhenNoticed(nullptr);
}

// The counterpart of the test above: a chain too short for its file, or one whose last entry is no
// valid link or end mark, must give an error and not data that look whole.
TEST(FatIntegrity, AChainThatFailsItsFileIsAReadFault) {
  struct Case {
    const char* what;
    std::function<void(RawVolume&, uint32_t last)> spoil;
  };
  const std::vector<Case> cases = {
      {"the last cluster's entry free", [](RawVolume& v, uint32_t last) { v.SetEntry(last, 0); }},
      {"the chain leads off the volume",
       [](RawVolume& v, uint32_t last) { v.SetEntry(last, v.g.clusters + 2); }},
      {"the chain ends before the size does",
       [](RawVolume& v, uint32_t) {
         PutLe32(v.Root(v.Find("IO      SYS")) + entry_field::SIZE, 5000 + 3 * v.g.ClusterBytes());
       }},
  };
  for (const ImageKind kind : EveryFat) {
    TempImage image(kind);
    FillSmall(image);
    const std::string fresh = image.Bytes();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(KindName(kind)) + ": " + c.what);
      image.Restore(fresh);
      RawVolume raw(image);
      c.spoil(raw, raw.LastCluster("IO      SYS"));
      raw.Save();
      std::string refusal;
      std::unique_ptr<FatDrive> drive = Open(image, &refusal);
      ASSERT_TRUE(drive) << refusal;
      DriveEntry entry;
      // The drive opens and the file is found in spite of the damage, as the copies of the FAT
      // agree and the directory entry can be read. The fault shows only when the chain is
      // followed.
      ASSERT_EQ(drive->Find(ROOT_DIRECTORY, "IO.SYS", &entry), 0);
      int error;
      ReadAll(*drive, entry, &error);
      EXPECT_EQ(error, EIO);
    }
  }
}

// A cluster that a change of the drive's took, spoiled into the FAT's copies as a stopped
// change or another program would leave it.
struct CopiesCase {
  const char* what;
  uint32_t taken_in;  // the copy in which the cluster is taken (0 or 1)
  enum { NONE, LAST_SECTOR, FIRST_SECTOR, ELSEWHERE, NOT_OURS, IN_BOTH } note;
  bool refused;
};

TEST(FatIntegrity, CopiesThatDifferAreRefusedUnlessTheVolumesOwnNoteSaysItsChangeWasStopped) {
  const std::vector<CopiesCase> cases = {
      {"the second copy behind, no note", 0, CopiesCase::NONE, true},
      {"the first copy spoiled, the second intact", 1, CopiesCase::NONE, true},
      {"the first copy ahead under the note in the last sector", 0, CopiesCase::LAST_SECTOR, false},
      {"the second copy ahead under the note in the first sector", 1, CopiesCase::FIRST_SECTOR, false},
      {"a note on other sectors", 0, CopiesCase::ELSEWHERE, true},
      {"a note whose own check fails", 0, CopiesCase::NOT_OURS, true},
      {"a note that the first copy holds too", 0, CopiesCase::IN_BOTH, true},
  };
  for (const ImageKind kind : EveryFat) {
    TempImage image(kind);
    FillSmall(image);
    const std::string fresh = image.Bytes();
    for (const CopiesCase& c : cases) {
      SCOPED_TRACE(std::string(KindName(kind)) + ": " + c.what);
      image.Restore(fresh);
      RawVolume raw(image);
      const uint32_t taken = raw.FirstFree();
      raw.SetEntry(taken, raw.EndOfChain(), c.taken_in);
      const uint32_t sector_bytes = raw.g.sector_bytes;
      const uint32_t sector = static_cast<uint32_t>(raw.EntryOffset(taken) / sector_bytes);
      // The note's place: the end of the second copy's first or last sector.
      const uint64_t place = c.note == CopiesCase::FIRST_SECTOR ? raw.Fat(1) + sector_bytes - NOTE_BYTES
                                                                : raw.Fat(2) - NOTE_BYTES;
      if (c.note != CopiesCase::NONE) {
        ChangeNote note{sector, sector};
        if (c.note == CopiesCase::ELSEWHERE) note.first_sector = note.last_sector = sector + 1;
        PutNote(note, raw.At(place));
        if (c.note == CopiesCase::NOT_OURS) raw.At(place)[NOTE_BYTES - 1] ^= 1;
        if (c.note == CopiesCase::IN_BOTH) PutNote(note, raw.At(place - (raw.Fat(1) - raw.Fat(0))));
      }
      raw.Save();
      const std::string spoiled = image.Bytes();
      std::string refusal;
      std::unique_ptr<FatDrive> drive = Open(image, &refusal);
      EXPECT_EQ(!drive, c.refused) << refusal;
      if (!drive) {
        EXPECT_NE(refusal.find("differs from the first at FAT byte"), std::string::npos) << refusal;
        EXPECT_NE(refusal.find("run fsck.fat"), std::string::npos) << refusal;
        EXPECT_TRUE(image.Bytes() == spoiled) << "nothing written";
        continue;
      }
      ASSERT_EQ(SwitchThroughDrive(*drive, "MSDOS.SYS", NewBoot()), 0);
      drive.reset();
      RawVolume after(image);
      // The first copy is the one every other reader reads: the second is brought up to it.
      EXPECT_TRUE(std::equal(after.At(after.Fat(0)), after.At(after.Fat(0) + after.EntryBytes()),
                             after.At(after.Fat(1))));
      if (c.taken_in == 0) {
        EXPECT_NE(after.Entry(taken, 0), 0u) << "taken, as the first copy says";
      }
      const std::string as_found = fresh.substr(image.VolumeOffset() + place, NOTE_BYTES);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(after.At(place)), NOTE_BYTES), as_found)
          << "the note cleared";
      EXPECT_TRUE(LostClustersAtMost(image.Problems()));
      EXPECT_EQ(image.Get("msdos.sys"), NewBoot());
      EXPECT_EQ(image.Get("IO.SYS"), std::string(5000, 'i'));
    }
  }
}

// The bytes behind the entries are no cluster's: each copy keeps its own, whatever a change
// writes there for a while, and a FAT whose entries fill it to its last bytes changes as cleanly
// as one with room to spare. The new file takes clusters whose entries lie in the FAT's first
// and last sectors.
TEST(FatIntegrity, ASwitchLeavesTheEntriesCleanAndEachCopysBytesBehindThemAsFound) {
  for (const ImageKind kind : {ImageKind::FLOPPY_FAT12, ImageKind::DISK_FAT16, ImageKind::DISK_FAT32,
                               ImageKind::FULL_FAT12, ImageKind::FULL_FAT12_ONE_SECTOR,
                               ImageKind::FULL_FAT16, ImageKind::FULL_FAT32}) {
    SCOPED_TRACE(KindName(kind));
    TempImage image(kind);
    FillSmall(image);
    const auto filled = image.FillButFirstAndLastFatSector();
    RawVolume raw(image);
    const uint64_t fat_bytes = uint64_t{raw.g.fat_sectors} * raw.g.sector_bytes;
    std::vector<std::string> tails;
    for (uint32_t copy = 0; copy < raw.g.fats; ++copy) {
      uint8_t* tail = raw.At(raw.Fat(copy) + raw.EntryBytes());
      std::fill(tail, raw.At(raw.Fat(copy) + fat_bytes), static_cast<uint8_t>(0xA1 + copy * 0x11));
      tails.emplace_back(reinterpret_cast<char*>(tail), fat_bytes - raw.EntryBytes());
    }
    raw.Save();
    {
      std::string refusal;
      std::unique_ptr<FatDrive> drive = Open(image, &refusal);
      ASSERT_TRUE(drive) << refusal;
      ASSERT_EQ(SwitchThroughDrive(*drive, "MSDOS.SYS", NewBoot()), 0);
    }
    EXPECT_EQ(image.Get("msdos.sys"), NewBoot());
    for (const auto& [name, bytes] : filled) EXPECT_TRUE(image.Get(name) == bytes) << name;
    EXPECT_EQ(image.Problems(), Names{});
    RawVolume after(image);
    EXPECT_TRUE(std::equal(after.At(after.Fat(0)), after.At(after.Fat(0) + after.EntryBytes()),
                           after.At(after.Fat(1))))
        << "the copies' entries equal";
    for (uint32_t copy = 0; copy < after.g.fats; ++copy) {
      EXPECT_TRUE(std::string(reinterpret_cast<char*>(after.At(after.Fat(copy) + after.EntryBytes())),
                              fat_bytes - after.EntryBytes()) == tails[copy])
          << "copy " << copy + 1 << "'s bytes behind the entries changed";
    }
  }
}

TEST(FatIntegrity, AFreedChainThatMeetsABadClusterKeepsItsMark) {
  for (const ImageKind kind : EveryFat) {
    SCOPED_TRACE(KindName(kind));
    TempImage image(kind);
    FillSmall(image);
    RawVolume raw(image);
    const uint32_t first = raw.FirstFree();
    const uint32_t bad = raw.EndOfChain() - 8;
    raw.SetEntry(first, first + 1);
    raw.SetEntry(first + 1, bad);
    raw.Save();
    {
      std::string refusal;
      std::unique_ptr<FatDrive> drive = Open(image, &refusal);
      ASSERT_TRUE(drive) << refusal;
      FatVolume& volume = drive->Volume();
      ASSERT_EQ(volume.BeginChange(), 0);
      ASSERT_EQ(volume.FreeChain(first, 2), 0);
      ASSERT_EQ(volume.Commit(), 0);
      ASSERT_EQ(volume.Flush(), 0);
    }
    RawVolume after(image);
    EXPECT_EQ(after.Entry(first) & 0x0FFFFFFF, 0u);
    EXPECT_EQ(after.Entry(first + 1) & 0x0FFFFFFF, bad);
  }
}

// The FAT's sectors are cached only so far: a walk past that many lets go of those it only
// read, never of one it changed. The free clusters are two near the start and the rest more
// than 4,096 FAT sectors on, the others marked bad.
TEST(FatIntegrity, AWalkOverMoreFatSectorsThanAreCachedKeepsTheChangedOnes) {
  TempImage image(ImageKind::FAT32_LONG_FAT);
  image.Put("msdos.sys", OldBoot, 0x27);
  std::fstream disk(image.Path(), std::ios::in | std::ios::out | std::ios::binary);
  uint8_t boot[BOOT_SECTOR_BYTES];
  disk.read(reinterpret_cast<char*>(boot), sizeof boot);
  FatGeometry g;
  ASSERT_EQ(ReadFatGeometry(boot, std::filesystem::file_size(image.Path()), &g), "");
  ASSERT_GT(g.fat_sectors, 4096u + 64);
  std::string fat(uint64_t{g.fat_sectors} * g.sector_bytes, '\0');
  disk.seekg(uint64_t{g.FatStart(0)} * g.sector_bytes).read(fat.data(), static_cast<std::streamsize>(fat.size()));
  const uint32_t far = (4096 + 32) * (g.sector_bytes / 4);
  uint32_t left_near = 2;  // linked before the walk, and left alone by the link behind it
  for (uint32_t cluster = 2; cluster < far; ++cluster) {
    uint8_t* entry = reinterpret_cast<uint8_t*>(&fat[size_t{cluster} * 4]);
    if (Le32(entry) != 0) continue;
    if (left_near > 0) {
      --left_near;
      continue;
    }
    PutLe32(entry, 0x0FFFFFF7);
  }
  for (uint32_t copy = 0; copy < g.fats; ++copy) {
    disk.seekp(uint64_t{g.FatStart(copy)} * g.sector_bytes).write(fat.data(), static_cast<std::streamsize>(fat.size()));
  }
  // FSInfo's hint unknown: the search starts at the volume's first free cluster.
  disk.seekp(uint64_t{g.fsinfo_sector} * g.sector_bytes + 492).write("\xFF\xFF\xFF\xFF", 4);
  disk.close();
  {
    std::string refusal;
    std::unique_ptr<FatDrive> drive = Open(image, &refusal);
    ASSERT_TRUE(drive) << refusal;
    ASSERT_EQ(SwitchThroughDrive(*drive, "MSDOS.SYS", NewBoot()), 0);
  }
  EXPECT_EQ(image.Get("msdos.sys"), NewBoot());
  EXPECT_EQ(image.Problems(), Names{});
}

// FAT32's FSInfo: the free count it holds is a hint, made true by the first change; a sector
// without FSInfo's signatures is not written at all.
TEST(FatIntegrity, FsinfoHoldsTheTrueFreeCountAfterAChangeAndOnlyWhenSigned) {
  struct Case {
    const char* what;
    size_t at;      // where FSInfo is spoiled
    // The spoiled signatures are the right ones with their lowest bit flipped, so a check that
    // compares only part of one could miss it.
    uint32_t value;
    bool written;
  };
  const std::vector<Case> cases = {
      {"a count of 0", 488, 0, true},
      {"a count too large", 488, 0x7FFFFFF0, true},
      {"the count unknown", 488, 0xFFFFFFFF, true},
      {"the lead signature spoiled", 0, 0x41615253, false},
      {"the structure signature spoiled", 484, 0x61417273, false},
      {"the trail signature spoiled", 508, 0xAA550001, false},
  };
  TempImage image(ImageKind::DISK_FAT32);
  FillSmall(image);
  const std::string fresh = image.Bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    image.Restore(fresh);
    RawVolume raw(image);
    const uint64_t info = uint64_t{raw.g.fsinfo_sector} * raw.g.sector_bytes;
    PutLe32(raw.At(info + c.at), c.value);
    // Taken after the spoiling, so it holds the wrong signature as well: a drive that put the
    // signature right would fail the comparison too.
    const std::string before(reinterpret_cast<char*>(raw.At(info)), raw.g.sector_bytes);
    raw.Save();
    {
      std::string refusal;
      std::unique_ptr<FatDrive> drive = Open(image, &refusal);
      ASSERT_TRUE(drive) << refusal;
      ASSERT_EQ(SwitchThroughDrive(*drive, "MSDOS.SYS", NewBoot()), 0);
    }
    RawVolume after(image);
    const std::string now(reinterpret_cast<char*>(after.At(info)), after.g.sector_bytes);
    if (c.written) {
      // The expected count comes from the entries of the FAT as the drive left it, not from a
      // fixed number.
      EXPECT_EQ(Le32(after.At(info + 488)), after.FreeClusters());
    } else {
      EXPECT_TRUE(now == before) << "a sector that is no FSInfo is left as it was";
    }
  }
}

TEST(FatIntegrity, Fat32KeepsTheTopFourBitsOfEveryEntryItChanges) {
  TempImage image(ImageKind::DISK_FAT32);
  FillSmall(image);
  RawVolume raw(image);
  const uint32_t boot = raw.FirstCluster("MSDOS   SYS");
  const uint32_t first_free = raw.FirstFree();
  // These clusters are still free, as only the low 28 bits decide that. All 64 are marked so that
  // the new file, 12 clusters long, has room among them.
  for (uint32_t c = first_free; c < first_free + 64; ++c) raw.SetEntry(c, 0xF0000000);
  // Or-ed in, so the entry's low 28 bits still mark the end of the chain.
  raw.SetEntry(boot, raw.Entry(boot) | 0xF0000000);
  // Offset 492 holds FSInfo's hint where to look for a free cluster; it is pointed at the marked
  // ones so that the new file lands there.
  PutLe32(raw.At(uint64_t{raw.g.fsinfo_sector} * raw.g.sector_bytes + 492), first_free);
  raw.Save();
  {
    std::string refusal;
    std::unique_ptr<FatDrive> drive = Open(image, &refusal);
    ASSERT_TRUE(drive) << refusal;
    ASSERT_EQ(SwitchThroughDrive(*drive, "MSDOS.SYS", NewBoot()), 0);
  }
  EXPECT_EQ(image.Get("msdos.sys"), NewBoot());
  RawVolume after(image);
  EXPECT_EQ(after.Entry(boot), 0xF0000000u) << "freed, its top bits kept";
  uint32_t taken = 0;
  for (uint32_t c = first_free; c < first_free + 64; ++c) {
    EXPECT_EQ(after.Entry(c) & 0xF0000000, 0xF0000000) << c;
    taken += (after.Entry(c) & 0x0FFFFFFF) != 0;
  }
  // More than one cluster taken means that both an entry linking on and one ending a chain were
  // written over marked entries.
  EXPECT_GT(taken, 1u);
}

TEST(FatIntegrity, AnEntryTakenAtTheEndMarkerKeepsTheEndMarkedAndGivesItBackWhenDeleted) {
  for (const ImageKind kind : EveryFat) {
    SCOPED_TRACE(KindName(kind));
    TempImage image(kind);
    image.Put("msdos.sys", OldBoot, 0x27);
    const Names names = image.Names();
    RawVolume raw(image);
    // The root holds nothing behind the boot file, so the slot after it carries the end marker and
    // is the one a new file takes.
    const size_t end = raw.Find("MSDOS   SYS") + 1;
    ASSERT_EQ(raw.Root(end)[0], FREE_ENTRY);
    // What an earlier file left behind the end marker: a whole entry, never shown.
    std::memcpy(raw.Root(end + 1), "STALE   TXT", 11);
    // The archive attribute makes the stale entry look like a plain file, so it would be listed if
    // the end marker before it went missing.
    raw.Root(end + 1)[entry_field::ATTRIBUTES] = 0x20;
    raw.Save();
    {
      std::string refusal;
      std::unique_ptr<FatDrive> drive = Open(image, &refusal);
      ASSERT_TRUE(drive) << refusal;
      DriveEntry boot;
      ASSERT_EQ(drive->Find(ROOT_DIRECTORY, "MSDOS.SYS", &boot), 0);
      ASSERT_EQ(WriteFile(*drive, TempName, NewBoot()), 0);
      // Read while the drive is still open, so the new entry and the moved end must already be in
      // the image file.
      RawVolume during(image);
      EXPECT_EQ(during.Root(end + 1)[0], FREE_ENTRY) << "the end moved on behind the new entry";
      DriveEntry temp;
      ASSERT_EQ(drive->Find(ROOT_DIRECTORY, TempName, &temp), 0);
      ASSERT_EQ(drive->Delete(ROOT_DIRECTORY, temp), 0);
    }
    RawVolume after(image);
    // A slot marked merely as deleted would not do: the search for the end would go on behind it.
    EXPECT_EQ(after.Root(end)[0], FREE_ENTRY) << "the last entry deleted: the end where it was";
    EXPECT_EQ(image.Names(), names);
    EXPECT_EQ(image.Problems(), Names{});
  }
}

TEST(FatIntegrity, DirectoryEntriesAreReadAsDosReadsThem) {
  struct Case {
    const char* what;
    std::function<void(RawVolume&)> spoil;
    // The RawVolume passed in is the snapshot from before the drive was opened. It serves for the
    // geometry and for finding an index, but doesn't show what the drive wrote.
    std::function<void(FatDrive&, RawVolume&)> check;
  };
  const std::vector<Case> cases = {
      {"a volume label is no file",
       [](RawVolume& v) {
         // The label, named like the file, comes first.
         uint8_t* label = v.Root(v.Find("MSDOS   SYS"));
         // The boot file's entry is turned into the label. It stands before the one of IO.SYS, so
         // a search by name alone would stop at it and give a size of 0.
         std::memcpy(label, "IO      SYS", 11);
         label[entry_field::ATTRIBUTES] = 0x08;
         PutLe32(label + entry_field::SIZE, 0);
       },
       [](FatDrive& drive, RawVolume&) {
         DriveEntry entry;
         ASSERT_EQ(drive.Find(ROOT_DIRECTORY, "IO.SYS", &entry), 0);
         EXPECT_EQ(entry.attributes, 0x07);
         EXPECT_EQ(entry.size, 5000u);
       }},
      {"FAT12's and FAT16's bytes 20-21 are no part of the first cluster",
       [](RawVolume& v) {
         // On FAT32 these bytes are the upper half of the first cluster's number and spoiling them
         // would really break the file, so that type is left alone.
         if (v.g.type != FatType::FAT32) PutLe16(v.Root(v.Find("IO      SYS")) + 20, 0x1234);
       },
       [](FatDrive& drive, RawVolume&) {
         DriveEntry entry;
         ASSERT_EQ(drive.Find(ROOT_DIRECTORY, "IO.SYS", &entry), 0);
         int error;
         EXPECT_EQ(ReadAll(drive, entry, &error), std::string(5000, 'i'));
         EXPECT_EQ(error, 0);
       }},
      {"a replaced file has exactly the attributes its create gives",
       [](RawVolume&) {},
       [](FatDrive& drive, RawVolume&) {
         // The file starts out as read-only, hidden and system (0x07), and each round replaces the
         // one before, so an attribute carried over from the old entry would show.
         for (const uint16_t attributes : {0x00, 0x20, 0x21}) {
           ASSERT_EQ(WriteFile(drive, "IO.SYS", "new", attributes), 0);
           DriveEntry entry;
           ASSERT_EQ(drive.Find(ROOT_DIRECTORY, "IO.SYS", &entry), 0);
           EXPECT_EQ(entry.attributes, attributes);
         }
       }},
      {"a long name whose checksum is another name's is not deleted with the file",
       [](RawVolume& v) {
         // The short entry behind "A long file name.txt" renamed: its long name is an orphan.
         v.Root(v.Find("ALONGF~1TXT"))[7] = '2';
       },
       [](FatDrive& drive, RawVolume& v) {
         // The name has 20 characters and a long-name part holds 13, so two parts stand before the
         // short entry: the first at index - 1, the second at index - 2.
         const size_t index = v.Find("ALONGF~2TXT");
         DriveEntry entry;
         ASSERT_EQ(drive.Find(ROOT_DIRECTORY, "ALONGF~2.TXT", &entry), 0);
         ASSERT_EQ(drive.Delete(ROOT_DIRECTORY, entry), 0);
         FatDirectory root;
         // Loaded anew through the drive, since the snapshot in v still shows the directory as it
         // was before the delete.
         ASSERT_EQ(root.Load(drive.Volume(), v.g.type == FatType::FAT32 ? v.g.root_cluster : FIXED_ROOT), 0);
         // The orphan's two parts, left as they were.
         EXPECT_EQ(root.Entry(index - 1)[0], 0x01);
         // 0x42 is part 2 with the 0x40 flag for the last part. A deleted entry would have 0xE5
         // here.
         EXPECT_EQ(root.Entry(index - 2)[0], 0x42);
         EXPECT_EQ(root.Entry(index)[0], FREE_ENTRY) << "the last entry: the end marked again";
       }},
  };
  for (const ImageKind kind : EveryFat) {
    TempImage image(kind);
    FillSmall(image);
    // Put last, so that its short entry is the last one in the root and deleting it must bring the
    // end marker back.
    image.Put("A long file name.txt", "long");
    const std::string fresh = image.Bytes();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(KindName(kind)) + ": " + c.what);
      image.Restore(fresh);
      RawVolume raw(image);
      c.spoil(raw);
      raw.Save();
      std::string refusal;
      std::unique_ptr<FatDrive> drive = Open(image, &refusal);
      ASSERT_TRUE(drive) << refusal;
      c.check(*drive, raw);
    }
  }
}

TEST(FatIntegrity, AFixedRootFullOfDeletedEntriesTakesANewFile) {
  // Only these two types have a root of fixed size; FAT32's is a chain that can grow.
  for (const ImageKind kind : {ImageKind::FLOPPY_FAT12, ImageKind::DISK_FAT16}) {
    SCOPED_TRACE(KindName(kind));
    TempImage image(kind);
    RawVolume raw(image);
    // Every slot is overwritten, so no end marker is left and the root can't grow: the new file
    // fits only if the drive reuses a deleted entry.
    for (size_t i = 0; i < raw.g.root_entries; ++i) {
      // 0xE5 as the first byte marks an entry as deleted. The escape ends there because the O
      // behind it is no hex digit.
      std::memcpy(raw.Root(i), "\xE5OLD    TXT", 11);
      raw.Root(i)[entry_field::ATTRIBUTES] = 0x20;
    }
    raw.Save();
    {
      std::string refusal;
      std::unique_ptr<FatDrive> drive = Open(image, &refusal);
      ASSERT_TRUE(drive) << refusal;
      ASSERT_EQ(WriteFile(*drive, "MSDOS.SYS", OldBoot, 0x27), 0);
    }
    EXPECT_EQ(image.Get("msdos.sys"), OldBoot);
    EXPECT_EQ(image.Problems(), Names{});
  }
}

}  // namespace
