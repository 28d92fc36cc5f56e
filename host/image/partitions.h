// Where drive C:'s volume lies on a disk: the whole disk (a floppy image, a bare volume), or a
// primary partition of an MBR partition table, the active FAT one first.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "host/image/block_device.h"

struct VolumePlace {
  uint64_t first_sector = 0;
  uint64_t sectors = 0;
};

// The place, or why there is none, in a few words naming what the disk holds instead.
// partition, when given, is the number (1 to 4) of the primary partition to take.
std::string FindVolume(BlockDevice& disk, std::optional<unsigned> partition, VolumePlace* place);
