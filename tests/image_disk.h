// A temporary disk image made by mkfs.fat (behind an MBR made by sfdisk, for a hard disk),
// filled and read back with mtools and checked with fsck.fat: the independent reader and
// checker of what the FAT layer writes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

enum class ImageKind {
  FLOPPY_FAT12,  // a 1.44 MB floppy: a bare volume, no partition table
  DISK_FAT16,    // 32 MiB, one active FAT16 partition from sector 2048
  DISK_FAT32,    // 48 MiB, one active FAT32 partition from sector 2048, 512-byte clusters
  VOLUME_FAT32_4K,  // a bare FAT32 volume of 4096-byte sectors, 290 MiB (sparse)
  VOLUME_FAT32_4K_CLUSTERS,  // a bare FAT32 volume, 4096-byte clusters of 512-byte sectors, 272 MiB
  // Bare volumes of 512-byte sectors whose FATs leave fewer than 24 bytes behind the entries:
  FULL_FAT12,             // 1384 KiB, 1024-byte clusters: four FAT sectors, filled to the end
  FULL_FAT12_ONE_SECTOR,  // 696 KiB, 2048-byte clusters: one FAT sector, filled to the end
  FULL_FAT16,             // 2208 KiB, 512-byte clusters: 17 FAT sectors, 2 bytes spare
  FULL_FAT32,             // 34400 KiB, 512-byte clusters: 529 FAT sectors, filled to the end
  // A bare FAT16 volume of 19 MiB, 512-byte clusters: the FAT's last sector (its 151st) holds
  // entries, with 154 bytes spare behind them.
  FAT16_SMALL_CLUSTERS,
  FAT16_ONE_FAT,          // the same volume with one FAT copy
  // A bare FAT32 volume of 293 MiB (sparse), 512-byte clusters: a FAT of 4,615 sectors.
  FAT32_LONG_FAT,
};

const char* KindName(ImageKind kind);

struct CommandResult {
  int status;  // the exit status, -1 when the command did not exit by itself
  std::string out;
};

// Runs the program with the arguments, no shell between; standard error goes to out too.
CommandResult Command(const std::vector<std::string>& argv);

// qemu-img convert with the options given (the output format first); empty, or what it said.
std::string ConvertImage(const std::filesystem::path& from, const std::filesystem::path& to,
                         const std::vector<std::string>& options);

class TempImage {
 public:
  explicit TempImage(ImageKind kind);
  ~TempImage();
  TempImage(const TempImage&) = delete;
  TempImage& operator=(const TempImage&) = delete;

  const std::filesystem::path& Path() const { return image_; }
  std::string Setting() const { return image_.string(); }
  // The image's folder, for scratch files beside it.
  const std::filesystem::path& Folder() const { return folder_; }
  uint64_t VolumeOffset() const { return offset_; }

  // A file (a path with backslashes reaches into folders) with the attributes given, by mcopy
  // and mattrib.
  void Put(const std::string& name, const std::string& contents,
           std::optional<uint16_t> attributes = std::nullopt);
  void MakeFolder(const std::string& name);
  void Remove(const std::string& name);
  std::string Get(const std::string& name) const;
  bool Has(const std::string& name) const;
  // Read-only, hidden, system and archive, as mattrib shows them.
  uint16_t Attributes(const std::string& name) const;
  // Every name in the folder ("" for the root), long names where there are any, sorted.
  std::vector<std::string> Names(const std::string& folder = "") const;
  // The bytes free on the volume, as mdir counts them.
  uint64_t FreeBytes() const;
  // mdir's listing of a folder, long names and dates included, the free space left out.
  std::string Listing(const std::string& folder = "") const;
  // Every file in the root, by the name mcopy gives it, read in one go.
  std::map<std::string, std::string> Files() const;
  // Fills the root directory until no entry is free (on FAT32, none in its last cluster), and
  // gives the files it put there by name: first BIG.BIN, long enough that the next free
  // cluster's FAT entry lies in another FAT sector than the root's first cluster's, then small
  // files FILL0001.TXT and on, each one entry. Meant for a fresh image of 8.3 names alone.
  std::map<std::string, std::string> FillRoot();
  // Fills the volume with FILL.BIN, so that the free clusters left are one near the start and
  // those whose FAT entries lie in the FAT's last sector: a file then written takes clusters
  // whose entries lie in the FAT's first and last sectors. Gives FILL.BIN by name.
  std::map<std::string, std::string> FillButFirstAndLastFatSector();
  // Fills the fixed root's first sector with files FILE01.TXT and on but for its last entry,
  // the end marker, and writes whole entries (STALE1.TXT and on, empty files) behind it in the
  // next sector, as an earlier owner of the entries may leave them. Gives the files by name.
  std::map<std::string, std::string> LeaveStaleEntriesPastTheEnd();
  // The whole image file, and the image put back to bytes it had.
  std::string Bytes() const;
  void Restore(const std::string& bytes) const;
  // The image copied to a file and back, its holes kept: quick for a large sparse image.
  void CopyTo(const std::filesystem::path& copy) const;
  void RestoreFrom(const std::filesystem::path& copy) const;

  // What fsck.fat -n says is wrong with the volume, a line each; empty for a clean volume.
  std::vector<std::string> Problems() const;

 private:
  std::string Drive(const std::string& name = "") const;  // "img@@offset" and "::name"
  CommandResult Mtools(const std::string& command, std::vector<std::string> arguments) const;

  std::filesystem::path folder_, image_;
  uint64_t offset_ = 0;
};

// Whether the problems fsck.fat finds are at most clusters no file uses (lost clusters), and,
// when after_a_stop is set, the other ways a stopped task may leave the volume: a FAT copy
// behind the first, the free count marked unknown.
bool LostClustersAtMost(const std::vector<std::string>& problems, bool after_a_stop = false);
