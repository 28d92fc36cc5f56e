// The disk images the image fuzzer mutates: a small FAT12, FAT16 or FAT32 volume that holds a
// Windows 95 boot file beside other system files, a folder, a long name, a deleted entry and a
// label, bare or behind an MBR, raw or a fixed VHD. A fuzz input is a first byte that picks the
// image, then the bytes of its metadata regions in turn, laid over the image; regions the input
// does not reach keep the image's own bytes.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/sparse_blocks.h"

// What the first byte picks.
struct ImageChoice {
  int kind;        // 0 FAT12, 1 FAT16, 2 FAT32
  bool mbr;        // the volume in an active primary partition from sector 63
  bool vhd;        // a fixed VHD footer behind the sectors
  bool full_root;  // the root directory has no free entry left
  bool yes;        // the question answered Yes (the restart then refused), else No
  // FAT32 alone: the root as long as DOS lets a directory be, 65,536 entries, none free
  bool longest_root;
};

ImageChoice ChoiceOf(uint8_t byte);

struct Region {
  uint64_t offset;  // in the disk file
  size_t bytes;
};

struct FuzzImage {
  uint64_t file_bytes = 0;                    // the disk file, the footer included
  std::map<uint64_t, SparseBlocks::Sector> sectors;  // its sectors that are not zeros
  std::vector<Region> regions;                // the metadata the input lays over it
};

const FuzzImage& BaseImage(const ImageChoice& choice);
// The base image with the input's bytes laid over its regions.
FuzzImage MutatedImage(const uint8_t* data, size_t size);
// An input that reproduces the base image of that first byte exactly.
std::string SeedInput(uint8_t first);

// The contents of the files that are neither the boot file nor the temporary one.
constexpr const char* BOOT_NAME = "MSDOS   SYS";
constexpr const char* TEMP_NAME = "$$TEMP$$$$$";
