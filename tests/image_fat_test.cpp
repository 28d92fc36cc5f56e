// The FAT drive against volumes that mkfs.fat made and mtools filled: what the drive writes,
// mtools reads back and fsck.fat finds clean, on FAT12, FAT16 and FAT32.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/image/fat_change_note.h"
#include "host/image/fat_directory.h"
#include "host/image/fat_geometry.h"
#include "host/image/file_blocks.h"
#include "host/image/partitions.h"
#include "host/image/open_image.h"
#include "tests/image_disk.h"
#include "tests/image_switch.h"

namespace {

using Names = std::vector<std::string>;

const std::string OldBoot = "[Paths]\r\nWinDir=C:\\WINDOWS\r\n[Options]\r\nBootWin=1\r\n";

// A new boot file long enough to span many clusters, and so the holes left between files.
std::string NewBoot() {
  std::string text = "[Paths]\r\nWinDir=C:\\WINDOWS\r\n";
  for (int i = 0; i < 400; ++i) text += ";" + std::string(40 + i % 30, 'x') + "\r\n";
  return text + "[Options]\r\nBootWin=0\r\n";
}

// The boot sector and the first two entries of each FAT copy, where the volume keeps its
// clean/dirty bits (FAT[1]'s bit 15 on FAT16, bit 27 on FAT32), the clean bit first set as given.
std::string VolumeFlags(const TempImage& image, std::optional<bool> clean = std::nullopt) {
  std::string bytes = image.Bytes();
  const size_t volume = image.VolumeOffset();
  FatGeometry g;
  EXPECT_EQ(ReadFatGeometry(reinterpret_cast<const uint8_t*>(&bytes[volume]),
                            bytes.size() - volume, &g), "");
  const size_t first_two = g.type == FatType::FAT12 ? 3 : g.type == FatType::FAT16 ? 4 : 8;
  std::string flags = bytes.substr(volume, BOOT_SECTOR_BYTES);
  for (uint32_t copy = 0; copy < g.fats; ++copy) {
    const size_t fat = volume + size_t{g.reserved_sectors + copy * g.fat_sectors} * g.sector_bytes;
    if (clean && g.type != FatType::FAT12) {
      const char bit = g.type == FatType::FAT16 ? 0x80 : 0x08;
      char& byte = bytes[fat + first_two - 1];
      byte = static_cast<char>(*clean ? byte | bit : byte & ~bit);
    }
    flags += bytes.substr(fat, first_two);
  }
  if (clean) image.Restore(bytes);
  return flags;
}

std::unique_ptr<FatDrive> Open(const TempImage& image) {
  std::string refusal;
  std::unique_ptr<FatDrive> drive = OpenImageDrive(image.Setting(), std::nullopt, &refusal);
  EXPECT_TRUE(drive) << refusal;
  return drive;
}

class FatDriveTest : public testing::TestWithParam<ImageKind> {
 protected:
  // A Windows 95 drive C: as mtools leaves it: the boot file and other system files with their
  // attributes, a folder with a long name, a long-named file, and free space in holes.
  void Fill() {
    image_.Put("msdos.sys", OldBoot, 0x27);
    image_.Put("IO.SYS", std::string(3000, 'i'), 0x07);
    image_.Put("COMMAND.COM", std::string(2000, 'c'), 0x20);
    image_.MakeFolder("Program Files");
    image_.Put("Program Files\\Read me first.txt", "hello", 0x20);
    image_.Put("A long file name.txt", std::string(700, 'l'));
    for (int i = 0; i < 6; ++i) image_.Put("F" + std::to_string(i), std::string(1500, 'f'));
    for (int i = 0; i < 6; i += 2) image_.Remove("F" + std::to_string(i));
  }

  TempImage image_{GetParam()};
};

std::string KindParameterName(const testing::TestParamInfo<ImageKind>& info) {
  std::string name = KindName(info.param);
  std::erase(name, ' ');
  return name;
}

TEST_P(FatDriveTest, ASwitchWritesWhatMtoolsReadsAndLeavesEveryOtherFileAsItWas) {
  Fill();
  const Names names = image_.Names();
  const std::string folder = image_.Listing("Program Files");
  const std::string io = image_.Get("IO.SYS");
  const std::string flags = VolumeFlags(image_, false);
  {
    std::unique_ptr<FatDrive> drive = Open(image_);
    ASSERT_TRUE(drive);
    ASSERT_EQ(SwitchThroughDrive(*drive, "MSDOS.SYS", NewBoot()), 0);
  }
  EXPECT_EQ(image_.Get("msdos.sys"), NewBoot());
  EXPECT_EQ(image_.Attributes("msdos.sys"), 0x27);
  EXPECT_EQ(image_.Names(), names) << "no temporary file left, every long name kept";
  EXPECT_EQ(image_.Get("IO.SYS"), io);
  EXPECT_EQ(image_.Attributes("IO.SYS"), 0x07);
  EXPECT_EQ(image_.Get("A long file name.txt"), std::string(700, 'l'));
  EXPECT_EQ(image_.Listing("Program Files"), folder);
  EXPECT_TRUE(VolumeFlags(image_) == flags) << "the boot sector and the clean/dirty bits as found";
  VolumeFlags(image_, true);  // for fsck.fat, which would report the volume dirty
  EXPECT_EQ(image_.Problems(), Names{});
}

TEST_P(FatDriveTest, NamesAreFoundWithoutRegardToCaseAndShownAsDosStoresThem) {
  Fill();
  std::unique_ptr<FatDrive> drive = Open(image_);
  ASSERT_TRUE(drive);
  for (const char* name : {"msdos.sys", "MSDOS.SYS", "MsDos.Sys"}) {
    DriveEntry entry;
    ASSERT_EQ(drive->Find(ROOT_DIRECTORY, name, &entry), 0) << name;
    EXPECT_EQ(entry.name, "MSDOS.SYS");
    EXPECT_EQ(entry.attributes, 0x27);
    EXPECT_EQ(entry.size, OldBoot.size());
    EXPECT_NE(entry.date, 0);
    int error;
    EXPECT_EQ(ReadAll(*drive, entry, &error), OldBoot);
    EXPECT_EQ(error, 0);
  }
  DriveEntry entry;
  EXPECT_EQ(drive->Find(ROOT_DIRECTORY, "F0", &entry), ENOENT) << "a deleted file is gone";
  EXPECT_EQ(drive->Find(ROOT_DIRECTORY, "MSDOS.SY", &entry), ENOENT);
  std::vector<DriveEntry> listed;
  ASSERT_EQ(drive->List(ROOT_DIRECTORY, &listed), 0);
  Names shown;
  for (const DriveEntry& e : listed) shown.push_back(e.name);
  EXPECT_EQ(shown, (Names{"MSDOS.SYS", "IO.SYS", "COMMAND.COM", "PROGRA~1", "ALONGF~1.TXT", "F1",
                          "F3", "F5"}));
  EXPECT_EQ(listed[3].attributes & 0x10, 0x10);
}

TEST_P(FatDriveTest, FilesAreMadeInAFolderThatGrowsAsTheyCome) {
  Fill();
  {
    std::unique_ptr<FatDrive> drive = Open(image_);
    ASSERT_TRUE(drive);
    DirectoryId folder;
    ASSERT_EQ(drive->OpenDirectory(ROOT_DIRECTORY, "progra~1", &folder), 0);
    // More entries than one cluster of the folder holds on every kind of volume here.
    for (int i = 0; i < 70; ++i) {
      std::unique_ptr<DriveFile> file;
      ASSERT_EQ(drive->Create(folder, "N" + std::to_string(i) + ".TXT", nullptr, 0x20, &file), 0);
      ASSERT_EQ(WriteAll(*file, "file " + std::to_string(i)), 0);
      ASSERT_EQ(file->Close(), 0);
    }
    DriveEntry entry;
    EXPECT_EQ(drive->Find(folder, "n69.txt", &entry), 0);
    EXPECT_EQ(drive->OpenDirectory(ROOT_DIRECTORY, "msdos.sys", &folder), ENOTDIR);
  }
  EXPECT_EQ(image_.Get("Program Files\\N69.TXT"), "file 69");
  EXPECT_EQ(image_.Get("Program Files\\Read me first.txt"), "hello");
  EXPECT_EQ(image_.Names("Program Files").size(), 71u);
  EXPECT_EQ(image_.Problems(), Names{});
}

TEST_P(FatDriveTest, ADeletedFileTakesItsLongNameWithIt) {
  Fill();
  const auto long_name_parts = [&](FatDrive& drive) {
    FatDirectory root;
    const FatGeometry& g = drive.Volume().Geometry();
    EXPECT_EQ(root.Load(drive.Volume(), g.type == FatType::FAT32 ? g.root_cluster : FIXED_ROOT), 0);
    int parts = 0;
    for (size_t i = 0; i < root.Count() && root.Entry(i)[0] != FREE_ENTRY; ++i) {
      parts += root.Entry(i)[0] != DELETED_ENTRY &&
               root.Entry(i)[entry_field::ATTRIBUTES] == LONG_NAME_ATTRIBUTES;
    }
    return parts;
  };
  {
    std::unique_ptr<FatDrive> drive = Open(image_);
    ASSERT_TRUE(drive);
    const int before = long_name_parts(*drive);
    DriveEntry entry;
    ASSERT_EQ(drive->Find(ROOT_DIRECTORY, "ALONGF~1.TXT", &entry), 0);
    ASSERT_EQ(drive->Delete(ROOT_DIRECTORY, entry), 0);
    EXPECT_EQ(long_name_parts(*drive), before - 2) << "\"A long file name.txt\" had two";
  }
  EXPECT_FALSE(image_.Has("A long file name.txt"));
  EXPECT_EQ(image_.Listing("Program Files").find("Read me first.txt") != std::string::npos, true);
  EXPECT_EQ(image_.Problems(), Names{});
}

TEST_P(FatDriveTest, AFullVolumeCutsTheVeryWriteShortAndTheOldFileStands) {
  image_.Put("msdos.sys", OldBoot, 0x27);
  std::unique_ptr<FatDrive> drive = Open(image_);
  ASSERT_TRUE(drive);
  // Filled but for a little: 1000 bytes written until one is cut short.
  std::unique_ptr<DriveFile> filler;
  ASSERT_EQ(drive->Create(ROOT_DIRECTORY, "FILLER", nullptr, 0, &filler), 0);
  const std::string block(1000, 'z');
  uint16_t done = 0;
  uint64_t total = 0;
  int error = 0;
  while ((error = filler->Write(block.data(), 1000, &done)) == 0 && done == 1000) total += done;
  total += done;
  EXPECT_EQ(error, ENOSPC);
  EXPECT_EQ(total % drive->Volume().Geometry().ClusterBytes(), 0u) << "every cluster filled";
  ASSERT_EQ(filler->Close(), 0);
  DriveEntry boot;
  ASSERT_EQ(drive->Find(ROOT_DIRECTORY, "msdos.sys", &boot), 0);
  std::unique_ptr<DriveFile> file;
  ASSERT_EQ(drive->Create(ROOT_DIRECTORY, "msdos.sys", &boot, 0, &file), 0);
  EXPECT_EQ(file->Write(NewBoot().data(), 128, &done), ENOSPC);
  EXPECT_EQ(done, 0);
  file->Abandon();
  drive.reset();
  EXPECT_EQ(image_.Get("msdos.sys"), OldBoot);
  EXPECT_EQ(image_.Attributes("msdos.sys"), 0x27);
  EXPECT_EQ(image_.Get("FILLER").size(), total);
  EXPECT_EQ(image_.FreeBytes(), 0u) << "the last free cluster taken too";
  EXPECT_EQ(image_.Problems(), Names{});
}

// The volume's writes and syncs, each named by what it reaches: "data", "fat1" or "fat2" (the
// FAT's copies), "note" (a sector of the second copy that ends with a change's note),
// "directory", "fsinfo" or "sync", a run of the same kind told once.
class RecordingBlocks : public BlockDevice {
 public:
  RecordingBlocks(BlockDevice& disk) : disk_(disk) { sectors_ = disk.Sectors(); }
  void Start(const FatGeometry& g) { geometry_ = g, recording_ = true; }
  const std::vector<std::string>& Told() const { return told_; }

  int Read(uint64_t sector, uint32_t count, void* bytes) override {
    return disk_.Read(sector, count, bytes);
  }
  int Write(uint64_t sector, uint32_t count, const void* bytes) override {
    if (!recording_) return disk_.Write(sector, count, bytes);
    const uint64_t at = sector * BLOCK_SECTOR / geometry_.sector_bytes;
    // FAT32's root directory is its first cluster here, the one mkfs.fat gave it.
    const uint64_t root = geometry_.type == FatType::FAT32
                              ? geometry_.ClusterSector(geometry_.root_cluster)
                              : geometry_.root_first_sector;
    const bool in_root = at >= root && at < root + std::max(geometry_.root_sectors,
                                                          geometry_.cluster_sectors);
    const uint64_t fat = at - geometry_.reserved_sectors;
    const uint32_t bytes_count = count * BLOCK_SECTOR;
    const bool note = fat / geometry_.fat_sectors == 1 && bytes_count == geometry_.sector_bytes &&
                      ReadNote(static_cast<const uint8_t*>(bytes) + bytes_count - NOTE_BYTES);
    Tell(in_root                                ? "directory"
         : at >= geometry_.data_first_sector    ? "data"
         : note                                 ? "note"
         : at >= geometry_.reserved_sectors     ? "fat" + std::to_string(fat / geometry_.fat_sectors + 1)
                                                : "fsinfo");
    return disk_.Write(sector, count, bytes);
  }
  int Flush() override {
    Tell("sync");
    return disk_.Flush();
  }

 private:
  void Tell(const std::string& what) {
    if (recording_ && (told_.empty() || told_.back() != what)) told_.push_back(what);
  }
  BlockDevice& disk_;
  FatGeometry geometry_;
  bool recording_ = false;
  std::vector<std::string> told_;
};

// A drive on the image whose volume's writes and syncs the recorder sees.
std::unique_ptr<FatDrive> RecordedDrive(const TempImage& image, RecordingBlocks** recorder,
                                        FatGeometry* geometry) {
  std::vector<std::unique_ptr<BlockDevice>> devices;
  devices.push_back(std::make_unique<FileBlocks>(open(image.Path().c_str(), O_RDWR | O_CLOEXEC),
                                                 std::filesystem::file_size(image.Path()) / BLOCK_SECTOR));
  VolumePlace place;
  EXPECT_EQ(FindVolume(*devices.back(), std::nullopt, &place), "");
  devices.push_back(std::make_unique<SectorWindow>(*devices.back(), place.first_sector, place.sectors));
  auto recording = std::make_unique<RecordingBlocks>(*devices.back());
  *recorder = recording.get();
  devices.push_back(std::move(recording));
  std::string refusal;
  std::unique_ptr<FatVolume> volume = FatVolume::Open(**recorder, &refusal);
  EXPECT_TRUE(volume) << refusal;
  if (!volume) return nullptr;
  *geometry = volume->Geometry();
  return std::make_unique<FatDrive>(std::move(devices), std::move(volume));
}

// Each FAT change: noted and synced, both copies written and synced, the note cleared.
const Names FatChange = {"note", "sync", "fat1", "fat2", "sync", "fat2", "sync"};

TEST(FatDriveOrder, AReplacementTakesTheOldFilesPlaceOnlyOnceItsClustersAndTheFatAreOnDisk) {
  for (const ImageKind kind : {ImageKind::DISK_FAT16, ImageKind::DISK_FAT32}) {
    SCOPED_TRACE(KindName(kind));
    TempImage image(kind);
    image.Put("msdos.sys", OldBoot, 0x27);
    RecordingBlocks* recording;
    FatGeometry geometry;
    std::unique_ptr<FatDrive> drive_made = RecordedDrive(image, &recording, &geometry);
    ASSERT_TRUE(drive_made);
    FatDrive& drive = *drive_made;
    RecordingBlocks& recorder = *recording;
    DriveEntry boot;
    ASSERT_EQ(drive.Find(ROOT_DIRECTORY, "msdos.sys", &boot), 0);
    std::unique_ptr<DriveFile> file;
    ASSERT_EQ(drive.Create(ROOT_DIRECTORY, "msdos.sys", &boot, 0, &file), 0);
    ASSERT_EQ(WriteAll(*file, NewBoot()), 0);
    recorder.Start(geometry);
    ASSERT_EQ(file->Close(), 0);
    // FAT32 marks its free count unknown before the FAT changes, synced with the note, and true
    // once they are done. The note's clearing goes to the disk with the directory.
    Names want = {"data"};
    if (kind == ImageKind::DISK_FAT32) want.push_back("fsinfo");
    want.insert(want.end(), FatChange.begin(), FatChange.end() - 1);
    want.insert(want.end(), {"directory", "sync"});
    want.insert(want.end(), FatChange.begin(), FatChange.end());
    if (kind == ImageKind::DISK_FAT32) want.insert(want.end(), {"fsinfo", "sync"});
    EXPECT_EQ(recorder.Told(), want);
  }
}

TEST(FatDriveOrder, AChangeToFarApartStretchesOfTheFatIsNotedStretchByStretch) {
  // A hole of two clusters before a file whose entries fill more than 48 FAT sectors: a new
  // file takes the hole, then clusters beyond that file.
  TempImage image(ImageKind::DISK_FAT16);
  image.Put("HOLE", std::string(2 * 2048, 'h'));
  image.Put("BIG", std::string(50 * 256 * 2048, 'b'));
  image.Remove("HOLE");
  const std::string text(5 * 2048, 'n');
  {
    RecordingBlocks* recorder;
    FatGeometry geometry;
    std::unique_ptr<FatDrive> drive = RecordedDrive(image, &recorder, &geometry);
    ASSERT_TRUE(drive);
    ASSERT_EQ(geometry.ClusterBytes(), 2048u) << "the file sizes above assume it";
    std::unique_ptr<DriveFile> file;
    ASSERT_EQ(drive->Create(ROOT_DIRECTORY, "NEW", nullptr, 0x20, &file), 0);
    ASSERT_EQ(WriteAll(*file, text), 0);
    recorder->Start(geometry);
    ASSERT_EQ(file->Close(), 0);
    // Each stretch's note cleared, the next one's goes to the disk with it. The clusters are
    // first taken as chains of one, then linked: the stretches land one by one, and no stop
    // between them leaves an entry that leads into a free cluster.
    Names want = {"data"};
    for (int step = 0; step < 2; ++step) {
      for (int stretch = 0; stretch < 2; ++stretch) {
        want.insert(want.end(), FatChange.begin(), FatChange.end() - 1);
      }
    }
    want.insert(want.end(), {"directory", "sync"});
    EXPECT_EQ(recorder->Told(), want);
  }
  EXPECT_EQ(image.Get("NEW"), text);
  EXPECT_EQ(image.Problems(), Names{});
}

INSTANTIATE_TEST_SUITE_P(EveryFat, FatDriveTest,
                         testing::Values(ImageKind::FLOPPY_FAT12, ImageKind::DISK_FAT16,
                                         ImageKind::DISK_FAT32),
                         KindParameterName);

}  // namespace
