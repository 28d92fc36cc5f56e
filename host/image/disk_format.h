// What kind of disk image a file is, by its own magic numbers, never by guessing from raw data:
// raw sectors (a raw disk, a bare volume, a fixed VHD before its footer), or a format that
// qemu-nbd reads and writes for us.
#pragma once
#include <cstdint>
#include <string>

struct DiskFormat {
  std::string qemu_format;  // the name qemu-nbd is given ("qcow2", "vdi", ...); empty for raw
  uint64_t raw_bytes = 0;   // raw: the bytes of the file that are disk sectors
  std::string name;         // how the user hears of it: "a qcow2 image", "a fixed VHD"
};

// Reads the format of the open file of file_bytes; empty, or why it cannot be used.
std::string ReadDiskFormat(int fd, uint64_t file_bytes, DiskFormat* format);
