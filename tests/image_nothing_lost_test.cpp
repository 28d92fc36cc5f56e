// Nothing lost on a disk image: every host call of a run failed in turn, and every write and
// sync the program makes to the image failed or killed in turn, on roots with room and on full
// ones, whose temporary file grows a FAT32 root by a cluster. Each time the boot file is old or
// new as mtools reads it, every other file is as it was, fsck.fat finds nothing wrong but
// clusters no file uses (and what a stopped task may leave: FAT copies that differ, the free
// count marked unknown), and a clean run afterwards completes the switch and leaves a volume
// with nothing else wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/image_disk.h"
#include "tests/image_nothing_lost.h"
#include "tests/nothing_lost_support.h"
#include "tests/process.h"
#include "tests/run_support.h"

namespace {

// A boot file on a fresh image of the kind, as Windows 95 leaves it.
std::string Prepared(TempImage& image, const BootContents& boot) {
  image.Put(BootName, boot.before, 0x27);
  return image.Bytes();
}

TEST(ImageNothingLost, EveryFailedHostCallLeavesTheBootFileOldOrNew) {
  const BootContents boot = SmallBootFile();
  TempImage image(ImageKind::FLOPPY_FAT12);
  const std::string fresh = Prepared(image, boot);
  std::map<std::string, std::string> settings = ImageRunSettings(image);
  settings["TOLVERIN_TEST_CALLS"] = (image.Folder() / "calls").string();
  ASSERT_EQ(RunProcess(FAULT_RUNNER, settings).exit_code, 0);
  std::vector<std::string> faults;
  std::ifstream calls(image.Folder() / "calls");
  for (std::string line; std::getline(calls, line);) {
    std::istringstream fields(line);
    std::string name, occurrence;
    fields >> name >> occurrence;
    // The errors that the drive's own failures become; a short write on the image too.
    for (const char* error : {"5", "29", "31"}) faults.push_back(name + ":" + occurrence + ":" + error);
    if (name == "write") faults.push_back(name + ":" + occurrence + ":short");
  }
  ASSERT_FALSE(faults.empty());
  for (const std::string& fault : faults) {
    SCOPED_TRACE(fault);
    image.Restore(fresh);
    settings = ImageRunSettings(image);
    settings["TOLVERIN_TEST_FAIL"] = fault;
    if (fault.starts_with("findfirst")) settings["TOLVERIN_ANSWERS"] = "ok";
    EXPECT_GE(RunProcess(FAULT_RUNNER, settings).exit_code, 0) << "the run did not end itself";
    EXPECT_TRUE(OldOrNew(image, boot));
    EXPECT_TRUE(Consistent(image, true));
    EXPECT_TRUE(NextRunCompletes(image, boot));
  }
  std::printf("nothing lost on an image: %zu failed host calls tried\n", faults.size());
}

// A full fixed root has no room for the temporary file: the run fails at its create, with the
// general failure the drive's ENOSPC becomes there, and the image is left as it was, byte for byte.
TEST(ImageNothingLost, AFullFixedRootFailsTheTemporaryFilesCreateAndChangesNothing) {
  for (const ImageKind kind : {ImageKind::FLOPPY_FAT12, ImageKind::DISK_FAT16}) {
    SCOPED_TRACE(KindName(kind));
    const BootContents boot = SmallBootFile();
    TempImage image(kind);
    image.Put(BootName, boot.before, 0x27);
    const Bystanders bystanders = image.FillRoot();
    const std::string fresh = image.Bytes();
    const RunResult run = RunProcess(TOLVERIN_BINARY, ImageRunSettings(image));
    EXPECT_EQ(run.exit_code, 31) << run.err;
    EXPECT_TRUE(image.Bytes() == fresh) << "the image changed";
    EXPECT_TRUE(BystandersIntact(image, bystanders));
    EXPECT_TRUE(Consistent(image, false));
  }
}

uint32_t Le(const std::string& bytes, uint64_t at, int count) {
  uint32_t value = 0;
  for (int i = count; i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

void PutLe(std::string& bytes, uint64_t at, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Makes a FAT32 image's root as long as DOS lets a directory be, 65,536 entries, every one in
// use: empty files behind the boot file, the root's chain laid over free clusters in both FAT
// copies, the free count kept true.
void FillRootToTheLimit(TempImage& image) {
  std::string bytes = image.Bytes();
  const uint64_t base = image.VolumeOffset();
  const uint32_t sector = Le(bytes, base + 11, 2), cluster_sectors = Le(bytes, base + 13, 1);
  const uint32_t reserved = Le(bytes, base + 14, 2), fats = Le(bytes, base + 16, 1);
  const uint32_t fat_sectors = Le(bytes, base + 36, 4), root = Le(bytes, base + 44, 4);
  const uint32_t cluster_bytes = sector * cluster_sectors;
  const auto fat_entry = [&](uint32_t copy, uint32_t cluster) {
    return base + uint64_t{reserved + copy * fat_sectors} * sector + uint64_t{cluster} * 4;
  };
  const auto cluster_at = [&](uint32_t cluster) {
    return base + (uint64_t{reserved} + uint64_t{fats} * fat_sectors) * sector +
           uint64_t{cluster - 2} * cluster_bytes;
  };
  std::vector<uint32_t> chain = {root};
  while (Le(bytes, fat_entry(0, chain.back()), 4) < 0x0FFFFFF8) {
    chain.push_back(Le(bytes, fat_entry(0, chain.back()), 4));
  }
  const size_t per_cluster = cluster_bytes / 32, clusters = 65536 / per_cluster;
  for (uint32_t free = 2; chain.size() < clusters; ++free) {
    if (Le(bytes, fat_entry(0, free), 4) != 0) continue;
    for (uint32_t copy = 0; copy < fats; ++copy) {
      PutLe(bytes, fat_entry(copy, chain.back()), free, 4);
      PutLe(bytes, fat_entry(copy, free), 0x0FFFFFFF, 4);
    }
    chain.push_back(free);
    const uint64_t fsinfo = base + uint64_t{Le(bytes, base + 48, 2)} * sector;
    PutLe(bytes, fsinfo + 488, Le(bytes, fsinfo + 488, 4) - 1, 4);
  }
  for (size_t index = 0, made = 0; index < 65536; ++index) {
    const uint64_t at = cluster_at(chain[index / per_cluster]) + index % per_cluster * 32;
    if (bytes[at] != 0) continue;
    char name[16];
    std::snprintf(name, sizeof name, "F%07zuTXT", ++made);
    bytes.replace(at, 32, std::string(32, '\0'));
    bytes.replace(at, 11, name, 11);
    bytes[at + 11] = 0x20;
  }
  image.Restore(bytes);
}

// A FAT32 root at that limit has no room for the temporary file either, as a full fixed root
// has none: its create fails, and the image is left as it was, byte for byte.
TEST(ImageNothingLost, ARootAtTheLongestADirectoryMayBeFailsTheTemporaryFilesCreate) {
  const BootContents boot = SmallBootFile();
  TempImage image(ImageKind::DISK_FAT32);
  image.Put(BootName, boot.before, 0x27);
  FillRootToTheLimit(image);
  ASSERT_TRUE(Consistent(image, false));
  const std::string fresh = image.Bytes();
  const RunResult run = RunProcess(TOLVERIN_BINARY, ImageRunSettings(image));
  EXPECT_EQ(run.exit_code, 31) << run.err;
  EXPECT_TRUE(image.Bytes() == fresh) << "the image changed";
}

// A cluster that grows the root is zeroed first: the free cluster it takes still holds a deleted
// file's bytes, made to look like entries, and the grown root shows none of them. Its clusters
// are of several sectors, so that the new entry's own sector does not cover the whole cluster.
TEST(ImageNothingLost, AGrownRootShowsNothingItsNewClusterHeldBefore) {
  const BootContents boot = SmallBootFile();
  TempImage image(ImageKind::VOLUME_FAT32_4K_CLUSTERS);
  image.Put(BootName, boot.before, 0x27);
  image.MakeFolder("JUNKDIR");
  const Bystanders bystanders = image.FillRoot();
  // "JUNK    TXT", archive, cluster 3, 100 bytes, over the clusters from the next free one on;
  // deleted in a folder, so that the root keeps no deleted entry to reuse.
  std::string entry("JUNK    TXT\x20", 12);
  entry.resize(32, '\0');
  entry[26] = 3;
  entry[28] = 100;
  std::string junk;
  while (junk.size() < (64 << 10)) junk += entry;
  image.Put("JUNKDIR\\JUNK.BIN", junk);
  image.Remove("JUNKDIR\\JUNK.BIN");
  // FSInfo's next-free hint, which mcopy left behind the junk, made unknown (bytes 492 on of
  // sector 1), so that the search starts at the volume's first free cluster: the junk's first.
  std::fstream(image.Path(), std::ios::in | std::ios::out | std::ios::binary)
      .seekp(512 + 492)
      .write("\xFF\xFF\xFF\xFF", 4);
  const RunResult run = RunProcess(TOLVERIN_BINARY, ImageRunSettings(image));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  Names expected{BootName, "JUNKDIR"};
  for (const auto& [name, bytes] : bystanders) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(image.Names(), expected);
  EXPECT_EQ(image.Get(BootName), boot.after);
  EXPECT_TRUE(Consistent(image, false));
}

// The calls of a clean traced run that write or sync the image, as "name:when=N".
std::vector<std::string> WritesAndSyncs(const TempImage& image) {
  std::map<std::string, std::string> settings = ImageRunSettings(image);
  settings["TRACED_PROGRAM"] = TOLVERIN_BINARY;
  settings["TRACE_LOG"] = (image.Folder() / "trace").string();
  EXPECT_EQ(RunProcess(IMAGE_TRACED_RUN, settings).exit_code, 0);
  std::vector<std::string> calls;
  std::map<std::string, int> counts;
  std::ifstream trace(image.Folder() / "trace");
  for (std::string line; std::getline(trace, line);) {
    const std::string name = line.substr(0, line.find('('));
    const int occurrence = ++counts[name];
    const bool on_image = line.find(image.Setting() + ">") != std::string::npos;
    if (on_image && (name == "pwrite64" || name == "fdatasync")) {
      calls.push_back(name + ":when=" + std::to_string(occurrence));
    }
  }
  return calls;
}

// An image of the kind with the boot file on it, and, for a full root, the files that fill it.
struct SweptImage {
  ImageKind kind;
  Beside beside;
  const char* name;
};

void PrintTo(const SweptImage& swept, std::ostream* out) { *out << swept.name; }

class ImageNothingLostTraced : public testing::TestWithParam<SweptImage> {};

TEST_P(ImageNothingLostTraced, EveryWriteAndSyncFailedOrKilledLeavesTheBootFileOldOrNew) {
  const BootContents boot = BootFileFor(GetParam().beside);
  TempImage image(GetParam().kind);
  image.Put(BootName, boot.before, 0x27);
  const Bystanders bystanders = PutBeside(image, GetParam().beside);
  const std::filesystem::path fresh = image.Folder() / "fresh.img";
  image.CopyTo(fresh);
  const std::vector<std::string> calls = WritesAndSyncs(image);
  ASSERT_FALSE(calls.empty());
  for (const std::string& call : calls) {
    for (const char* how : {"error=EIO", "signal=SIGKILL"}) {
      const std::string name = call.substr(0, call.find(':'));
      const std::string inject = name + ":" + how + call.substr(call.find(':'));
      SCOPED_TRACE(inject);
      image.RestoreFrom(fresh);
      std::map<std::string, std::string> settings = ImageRunSettings(image);
      settings["TRACED_PROGRAM"] = TOLVERIN_BINARY;
      settings["TRACE_INJECT"] = inject;
      const RunResult run = RunProcess(IMAGE_TRACED_RUN, settings);
      // A failed write stops the run with its report, unless it set attributes, which is let be.
      EXPECT_EQ(run.exit_code == -1, inject.find("SIGKILL") != std::string::npos) << run.err;
      EXPECT_TRUE(OldOrNew(image, boot));
      EXPECT_TRUE(BystandersIntact(image, bystanders));
      EXPECT_TRUE(Consistent(image, true));
      EXPECT_TRUE(NextRunCompletes(image, boot, bystanders));
    }
  }
  std::printf("nothing lost on a %s%s: %zu writes and syncs each failed and killed\n",
              KindName(GetParam().kind),
              GetParam().beside == Beside::FULL_ROOT  ? " with a full root"
              : GetParam().beside == Beside::FAT_ENDS ? " with free clusters at the FAT's ends"
                                                      : "",
              calls.size());
}

INSTANTIATE_TEST_SUITE_P(
    Images, ImageNothingLostTraced,
    testing::Values(SweptImage{ImageKind::FLOPPY_FAT12, Beside::NOTHING, "Fat12"},
                    SweptImage{ImageKind::DISK_FAT16, Beside::NOTHING, "Fat16"},
                    SweptImage{ImageKind::DISK_FAT32, Beside::NOTHING, "Fat32"},
                    SweptImage{ImageKind::DISK_FAT32, Beside::FULL_ROOT, "Fat32FullRoot"},
                    SweptImage{ImageKind::VOLUME_FAT32_4K, Beside::FULL_ROOT, "Fat32FullRootOf4KiBClusters"},
                    // A change of the FAT's first and last sectors at once.
                    SweptImage{ImageKind::FAT16_SMALL_CLUSTERS, Beside::FAT_ENDS, "Fat16FatEnds"},
                    // FATs with no room behind their entries.
                    SweptImage{ImageKind::FULL_FAT12, Beside::FAT_ENDS, "FullFat12"},
                    SweptImage{ImageKind::FULL_FAT12_ONE_SECTOR, Beside::NOTHING, "FullFat12OneSector"},
                    SweptImage{ImageKind::FULL_FAT16, Beside::FAT_ENDS, "FullFat16"},
                    SweptImage{ImageKind::FULL_FAT32, Beside::FAT_ENDS, "FullFat32"},
                    SweptImage{ImageKind::FULL_FAT32, Beside::FULL_ROOT, "FullFat32FullRoot"}),
    [](const testing::TestParamInfo<SweptImage>& info) { return info.param.name; });

}  // namespace
