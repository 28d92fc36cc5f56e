// libFuzzer's entry for disk images: a small image built from the input (fuzz_image.h) on a
// disk in memory, opened as the image drive opens one (the format from its footer, the volume
// from its partition table, the FAT volume checked), and the whole program switched on it.
// What must hold: no sanitizer report or abort, bounded work, and nothing changed that the run
// may not change (image_bystanders.h); an image left as it was built must switch.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/image/disk_format.h"
#include "host/image/fat_drive.h"
#include "host/image/partitions.h"
#include "host/dos_files/dos_files.h"
#include "host/win16.h"
#include "switch/program.h"
#include "tests/fuzz/fuzz_image.h"
#include "tests/fuzz/image_bystanders.h"
#include "tests/fuzz/program_reset.h"
#include "tests/recording_host.h"

namespace {

// Far more sector reads than any run on these images needs: past them, the work is unbounded.
constexpr uint64_t READ_BUDGET_PER_SECTOR = 64;

// The program's host on the image drive: the DOS services as the Linux host gives them, each
// box answered by the choice, every restart refused.
class ImageHost : public Host {
 public:
  ImageHost(Drive& drive, bool yes) : files_(drive), yes_(yes) {}

  uint16_t InitTask() override { return 1; }
  void WaitEvent(uint16_t) override {}
  uint32_t GetVersion() override { return 0x5F03; }
  uint16_t InitApp(uint16_t) override { return 1; }
  uint16_t GetFocus() override { return 0; }
  int16_t MessageBox(uint16_t, const char*, const char*, uint16_t style) override {
    return style == MB_YESNOCANCEL ? (yes_ ? IDYES : IDNO) : IDOK;
  }
  int16_t ExitWindows(uint32_t, uint16_t) override { return 0; }
  void AnsiToOem(const char* ansi, char* oem) override { std::memmove(oem, ansi, std::strlen(ansi) + 1); }
  void OemToAnsi(const char* oem, char* ansi) override { std::memmove(ansi, oem, std::strlen(oem) + 1); }
  uint16_t FindFirst(const char* path, uint16_t mask, FoundFile* found) override {
    return files_.FindFirst(path, mask, found);
  }
  uint16_t SetAttributes(const char* path, uint16_t attributes) override {
    return files_.SetAttributes(path, attributes);
  }
  uint16_t OpenRead(const char* path, uint16_t* handle) override { return files_.OpenRead(path, handle); }
  uint16_t Create(const char* path, uint16_t attributes, uint16_t* handle) override {
    return files_.Create(path, attributes, handle);
  }
  uint16_t DeviceInfo(uint16_t handle, uint16_t* info) override { return files_.DeviceInfo(handle, info); }
  uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) override {
    return files_.Read(handle, buffer, count, done);
  }
  uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) override {
    return files_.Write(handle, buffer, count, done);
  }
  uint16_t Close(uint16_t handle) override { return files_.Close(handle); }
  uint16_t Delete(const char* path) override { return files_.Delete(path); }
  [[noreturn]] void Exit(uint8_t code) override {
    files_.AbandonAll();  // as the Linux host lets the drive go
    throw HostExit{code};
  }

 private:
  DosFiles files_;
  bool yes_;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "image fuzz: %s\n", what.c_str());
  std::abort();  // libFuzzer keeps the input as a crash file
}

// The format as the image drive reads it, from the file's first sector and its footer, in a
// file in memory of the image's length that holds only those, named as a user would name it.
std::string Format(const FuzzImage& image, bool vhd, DiskFormat* format) {
  const int fd = memfd_create("image-fuzz", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(image.file_bytes)) != 0) Fail("no memfd");
  const uint64_t last = image.file_bytes / BLOCK_SECTOR - 1;
  for (const uint64_t s : {uint64_t{0}, last}) {
    const auto held = image.sectors.find(s);
    if (held != image.sectors.end() &&
        pwrite(fd, held->second.data(), BLOCK_SECTOR, static_cast<off_t>(s * BLOCK_SECTOR)) < 0) {
      Fail("memfd write");
    }
  }
  const std::string why = ReadDiskFormat(fd, image.file_bytes, vhd ? "fuzz.vhd" : "fuzz.img", "", format);
  close(fd);
  return why;
}

// The boot file read back through a fresh drive.
std::string BootFileAfter(BlockDevice& volume_device) {
  std::string refusal;
  std::unique_ptr<FatVolume> volume = FatVolume::Open(volume_device, &refusal);
  if (!volume) return "refused: " + refusal;
  std::vector<std::unique_ptr<BlockDevice>> none;
  FatDrive drive(std::move(none), std::move(volume));
  DriveEntry entry;
  if (drive.Find(ROOT_DIRECTORY, "MSDOS.SYS", &entry) != 0) return "no boot file";
  std::unique_ptr<DriveFile> file;
  if (drive.OpenRead(ROOT_DIRECTORY, entry, &file) != 0) return "not opened";
  std::string bytes;
  char buffer[128];
  for (uint16_t done; file->Read(buffer, sizeof buffer, &done) == 0 && done > 0;) bytes.append(buffer, done);
  return bytes;
}

std::string Described(const FatGeometry& g) {
  const char* types[] = {"FAT12", "FAT16", "FAT32"};
  return std::string(types[static_cast<int>(g.type)]) + " of " + std::to_string(g.clusters) +
         " clusters of " + std::to_string(g.cluster_sectors) + " sectors of " +
         std::to_string(g.sector_bytes) + " bytes, " + std::to_string(g.reserved_sectors) +
         " reserved, " + std::to_string(g.fats) + " FATs of " + std::to_string(g.fat_sectors) +
         ", root at " + std::to_string(g.root_first_sector) + ", data at " +
         std::to_string(g.data_first_sector) + ", FSInfo " + std::to_string(g.fsinfo_sector);
}

void WriteSeeds(const char* folder) {
  // Every image kind, bare and behind an MBR, raw and a VHD, with a full root; No and Yes; and
  // FAT32 with the longest root, bare and No, behind an MBR and Yes: each of those runs reads its
  // 2 MiB root many times over, so two of them.
  for (const int first : {65, 101}) {
    std::ofstream(std::string(folder) + "/image_" + std::to_string(first), std::ios::binary)
        << SeedInput(static_cast<uint8_t>(first));
  }
  for (int first = 0; first < 64; ++first) {
    if ((first & 0x03) == 3) continue;
    std::ofstream(std::string(folder) + "/image_" + std::to_string(first), std::ios::binary)
        << SeedInput(static_cast<uint8_t>(first));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("IMAGE_FUZZ_SEEDS")) WriteSeeds(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const ImageChoice choice = ChoiceOf(data[0]);
  const FuzzImage image = MutatedImage(data, size);
  const bool as_built = image.sectors == BaseImage(choice).sectors;
  DiskFormat format;
  if (!Format(image, choice.vhd, &format).empty() || !format.qemu_format.empty()) return 0;
  SparseBlocks disk(format.raw_bytes / BLOCK_SECTOR);
  for (const auto& [s, bytes] : image.sectors) {
    if (s < disk.Sectors()) disk.sectors.emplace(s, bytes);  // a VHD's footer is no sector of it
  }
  const SectorMap before = disk.sectors;
  const uint64_t budget = READ_BUDGET_PER_SECTOR * disk.Sectors();
  disk.on_read = [&] {
    if (disk.sectors_read > budget) Fail("more than " + std::to_string(budget) + " sectors read");
  };

  VolumePlace place;
  if (!FindVolume(disk, std::nullopt, &place).empty()) {
    if (as_built) Fail("the image as built holds no volume");
    return 0;
  }
  std::vector<std::unique_ptr<BlockDevice>> devices;
  devices.push_back(std::make_unique<SectorWindow>(disk, place.first_sector, place.sectors));
  BlockDevice& window = *devices.back();
  std::string refusal;
  std::unique_ptr<FatVolume> volume = FatVolume::Open(window, &refusal);
  if (!volume) {
    if (as_built) Fail("the image as built is refused: " + refusal);
    if (disk.sectors != before) Fail("a refused volume was written");
    return 0;
  }
  const FatGeometry geometry = volume->Geometry();
  const ChangesAllowed allowed(before, place.first_sector, geometry);
  int exit_code = -1;
  {
    FatDrive drive(std::move(devices), std::move(volume));
    ImageHost host(drive, choice.yes);
    ResetProgram();
    UseHost(host);
    try {
      ProgramEntry();
    } catch (const HostExit& stop) {
      exit_code = stop.code;
    }
  }
  if (const std::string wrong = allowed.FirstWrongChange(before, disk.sectors); !wrong.empty()) {
    Fail("exit code " + std::to_string(exit_code) + " on " + Described(geometry) + ", and " + wrong);
  }
  // A root at the longest a directory may be, no entry deleted, leaves no room for the temporary
  // file: the run fails at the create and changes nothing. A full fixed root may have none
  // either; any other FAT32 root grows.
  if (as_built && choice.longest_root) {
    if (exit_code == 0 || disk.sectors != before) {
      Fail("the longest root as built did not fail the create alone: exit code " +
           std::to_string(exit_code));
    }
  } else if (as_built && !(choice.full_root && choice.kind != 2)) {
    SectorWindow again(disk, place.first_sector, place.sectors);
    const std::string boot = BootFileAfter(again);
    if (exit_code != 0 || boot.find("BootWin=0\r\n") == std::string::npos) {
      Fail("the image as built did not switch: exit code " + std::to_string(exit_code) + ", boot file " + boot.substr(0, 200));
    }
  }
  return 0;
}
