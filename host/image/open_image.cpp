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
#include "host/image/gathered_blocks.h"
#include "host/image/image_lock.h"
#include "host/image/nbd_blocks.h"
#include "host/image/partitions.h"
#include "host/image/storage_daemon.h"

namespace {

std::string Failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A block device that a mount or another program holds: opened O_EXCL, it fails with EBUSY.
constexpr char DEVICE_IN_USE[] =
    "is in use: mounted, or held by another program (a virtual machine, say): unmount it or stop "
    "that program, then run again";

// A block device, held exclusively: a mounted one, or one in use by another program, is refused.
std::unique_ptr<BlockDevice> OpenBlockDevice(int fd, const std::string& path,
                                             std::string* refusal, bool read_only) {
  uint64_t bytes = 0;
  if (ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
    *refusal = Failed("cannot be measured");
    close(fd);
    return nullptr;
  }
  if (std::string holder = read_only ? ImageHolder(fd, path) : LockImage(fd, path);
      !holder.empty()) {
    *refusal = std::move(holder);
    close(fd);
    return nullptr;
  }
  return std::make_unique<FileBlocks>(fd, bytes / BLOCK_SECTOR);
}

// An image file: raw sectors read here, any other format through a qemu-storage-daemon of the
// task's own, which opens the very file checked here, and only it.
std::unique_ptr<BlockDevice> OpenImageFile(int fd, const std::string& path,
                                           const struct stat& status, std::string_view named_format,
                                           std::string* format_name, std::string* refusal,
                                           bool read_only) {
  DiskFormat format;
  if (std::string why = ReadDiskFormat(fd, static_cast<uint64_t>(status.st_size), path,
                                       named_format, &format);
      !why.empty()) {
    *refusal = "is " + why;
    close(fd);
    return nullptr;
  }
  *format_name = format.name;
  if (format.qemu_format.empty()) {
    *refusal = read_only ? ImageHolder(fd, path) : LockImage(fd, path);
    if (refusal->empty()) return std::make_unique<FileBlocks>(fd, format.raw_bytes / BLOCK_SECTOR);
    close(fd);
    return nullptr;
  }
  // Once nobody else is found to hold the image, the daemon starts on it read-only; only once
  // QEMU has found that the image brings in no other file is the node made writable and served.
  // QEMU takes its locks itself. libnbd's many libraries load while the daemon starts.
  *refusal = ImageHolder(fd, path);
  std::unique_ptr<StorageDaemon> daemon;
  std::jthread loading;
  if (refusal->empty()) {
    std::string why;
    daemon = StorageDaemon::Start(fd, format.qemu_format, &why);
    loading = LoadNbdAhead();
    if (!daemon || !(why = daemon->References()).empty()) {
      *refusal = "is " + format.name + " that " + why;
    }
  }
  std::unique_ptr<BlockDevice> disk;
  if (refusal->empty()) {
    std::string why;
    if (std::unique_ptr<NbdBlocks> served = NbdBlocks::Serve(std::move(daemon), &why, !read_only)) {
      disk = std::make_unique<GatheredBlocks>(std::move(served));
    } else {
      *refusal = "is " + format.name + " that " + why;
    }
  }
  close(fd);
  return disk;
}

// What a name leads to that is neither an image file nor a block device, in words.
std::string KindOfFile(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO (a named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  return "a file of an unknown kind";
}

// The file or device of the path, opened once for reading and writing and known by what was
// opened: a name that changes meanwhile changes nothing that is checked. The name is looked up
// with O_PATH, which opens nothing (no device is woken, no FIFO's reader released); only the
// inode found, once known for an image file or a block device, is opened, through its own
// descriptor's link in /proc.
std::unique_ptr<BlockDevice> OpenPath(const std::string& path, std::string_view named_format,
                                      std::string* kind, std::string* refusal, bool read_only) {
  const int found = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (found < 0) {
    *refusal = Failed("cannot be found");
    return nullptr;
  }
  struct stat status;
  if (fstat(found, &status) != 0) {
    *refusal = Failed("cannot be examined");
    close(found);
    return nullptr;
  }
  const bool device = S_ISBLK(status.st_mode);
  if (!device && !S_ISREG(status.st_mode)) {
    *refusal = "is " + KindOfFile(status.st_mode) +
               ", neither a disk image file nor a block device: name the image or the disk";
    close(found);
    return nullptr;
  }
  const std::string same_inode = "/proc/self/fd/" + std::to_string(found);
  const int fd =
      open(same_inode.c_str(),
           (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | (device ? O_EXCL : 0));
  const int open_error = errno;
  close(found);
  if (fd < 0) {
    errno = open_error;
    // DOS would not write a read-only file; neither is a read-only image written.
    *refusal = device && errno == EBUSY         ? DEVICE_IN_USE
               : read_only                    ? Failed("cannot be opened for reading")
               : (status.st_mode & 0222) == 0 ? "is read-only"
                                              : Failed("cannot be opened for writing");
    return nullptr;
  }
  if (device) {
    if (!named_format.empty() && !IsRawFormatWord(named_format)) {
      *refusal = "is a block device, read as raw sectors: a format is named for an image file only";
      close(fd);
      return nullptr;
    }
    *kind = "a block device";
    return OpenBlockDevice(fd, path, refusal, read_only);
  }
  // Even root, who may open it, leaves a read-only image as it is.
  if (!read_only && (status.st_mode & 0222) == 0) {
    *refusal = "is read-only";
    close(fd);
    return nullptr;
  }
  return OpenImageFile(fd, path, status, named_format, kind, refusal, read_only);
}

}  // namespace

bool NamesImage(const std::string& setting) {
  if (IsNbdUri(setting)) return true;
  // Whatever else is there but a directory is taken for an image, and refused as what it is.
  struct stat status;
  return stat(setting.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::unique_ptr<FatDrive> OpenImageDrive(const std::string& setting,
                                         std::optional<unsigned> partition, std::string* refusal,
                                         std::string_view format, bool read_only) {
  std::vector<std::unique_ptr<BlockDevice>> devices;
  std::string kind = "a disk";
  if (IsNbdUri(setting)) {
    if (!format.empty() && !IsRawFormatWord(format)) {
      *refusal = "is an NBD export, read as its server serves it: a format is named for an image "
                 "file only";
      return nullptr;
    }
    if (std::unique_ptr<NbdBlocks> export_disk =
            NbdBlocks::ConnectUri(setting, refusal, !read_only)) {
      devices.push_back(std::make_unique<GatheredBlocks>(std::move(export_disk)));
    } else {
      return nullptr;
    }
    kind = "an NBD export";
  } else {
    devices.push_back(OpenPath(setting, format, &kind, refusal, read_only));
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
