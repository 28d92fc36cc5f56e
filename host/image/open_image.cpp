#include "host/image/open_image.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "host/image/disk_format.h"
#include "host/image/file_blocks.h"
#include "host/image/image_lock.h"
#include "host/image/nbd_blocks.h"
#include "host/image/partitions.h"

namespace {

std::string Failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A block device, held exclusively: a mounted one, or one in use by another program, is refused.
std::unique_ptr<BlockDevice> OpenBlockDevice(const std::string& path, std::string* refusal) {
  const int fd = open(path.c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
  if (fd < 0) {
    *refusal = errno == EBUSY ? "is in use: mounted, or held by another program"
                              : Failed("cannot be opened for writing");
    return nullptr;
  }
  uint64_t bytes = 0;
  if (ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
    *refusal = Failed("cannot be measured");
    close(fd);
    return nullptr;
  }
  if (std::string holder = LockImage(fd, path); !holder.empty()) {
    *refusal = std::move(holder);
    close(fd);
    return nullptr;
  }
  return std::make_unique<FileBlocks>(fd, bytes / BLOCK_SECTOR);
}

// An image file: raw sectors read here, any other format through a qemu-nbd of the task's own.
std::unique_ptr<BlockDevice> OpenImageFile(const std::string& path, const struct stat& status,
                                           std::string* format_name, std::string* refusal) {
  // DOS would not write a read-only file; neither is a read-only image written, even by root.
  if ((status.st_mode & 0222) == 0) {
    *refusal = "is read-only";
    return nullptr;
  }
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    *refusal = Failed("cannot be opened for writing");
    return nullptr;
  }
  DiskFormat format;
  if (std::string why = ReadDiskFormat(fd, static_cast<uint64_t>(status.st_size), &format);
      !why.empty()) {
    *refusal = "is " + why;
    close(fd);
    return nullptr;
  }
  *format_name = format.name;
  if (format.qemu_format.empty()) {
    *refusal = LockImage(fd, path);
    if (refusal->empty()) return std::make_unique<FileBlocks>(fd, format.raw_bytes / BLOCK_SECTOR);
    close(fd);
    return nullptr;
  }
  // qemu-nbd takes QEMU's locks itself; it is only asked to once nobody else holds them.
  *refusal = ImageHolder(fd, path);
  close(fd);
  if (!refusal->empty()) return nullptr;
  std::unique_ptr<BlockDevice> disk = NbdBlocks::Serve(format.qemu_format, path, refusal);
  if (!disk) *refusal = "is " + format.name + " that qemu-nbd cannot serve: " + *refusal;
  return disk;
}

}  // namespace

bool NamesImage(const std::string& setting) {
  if (IsNbdUri(setting)) return true;
  struct stat status;
  return stat(setting.c_str(), &status) == 0 && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
}

std::unique_ptr<FatDrive> OpenImageDrive(const std::string& setting,
                                         std::optional<unsigned> partition, std::string* refusal) {
  std::vector<std::unique_ptr<BlockDevice>> devices;
  std::string kind = "a disk";
  struct stat status;
  if (IsNbdUri(setting)) {
    devices.push_back(NbdBlocks::ConnectUri(setting, refusal));
    kind = "an NBD export";
  } else if (stat(setting.c_str(), &status) != 0) {
    *refusal = Failed("cannot be found");
    return nullptr;
  } else if (S_ISBLK(status.st_mode)) {
    devices.push_back(OpenBlockDevice(setting, refusal));
    kind = "a block device";
  } else {
    devices.push_back(OpenImageFile(setting, status, &kind, refusal));
  }
  if (!devices.back()) return nullptr;
  VolumePlace place;
  if (std::string why = FindVolume(*devices.back(), partition, &place); !why.empty()) {
    *refusal = "is " + kind + " that holds " + why;
    return nullptr;
  }
  BlockDevice& disk = *devices.back();
  devices.push_back(std::make_unique<SectorWindow>(disk, place.first_sector, place.sectors));
  std::string why;
  std::unique_ptr<FatVolume> volume = FatVolume::Open(*devices.back(), &why);
  if (!volume) {
    *refusal = "is " + kind + " whose FAT volume is refused: " + why;
    return nullptr;
  }
  return std::make_unique<FatDrive>(std::move(devices), std::move(volume));
}
