// The directory tree of a FAT volume, read whole once before the drive changes anything: where
// each live entry starts and which clusters each directory takes. A tree that a change could
// make worse is damage: an entry or a directory on a cluster the FAT marks free (a new file would
// be written over it), or a directory's cluster that another directory or a file uses too (a loop
// of directories among them). The walk is bounded by the clusters it visits: each directory
// read takes at least one cluster no other has, and none is longer than DOS's limit.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/image/fat_volume.h"

class FatTree {
 public:
  // Every directory read from the root down: 0, EUCLEAN with *damage saying what was found, or
  // the error of a directory that cannot be read.
  int Read(FatVolume& volume, std::string* damage);

  // Where a directory entry is: its directory's first cluster (FIXED_ROOT for a fixed root) and
  // its index there.
  struct Slot {
    uint32_t place;
    size_t index;
  };
  // What else uses one of chain's clusters but the entry at self: empty, or in words. An entry
  // is taken as the tree was read only while it still starts where it did, so the drive's own
  // changes since never count against a chain.
  int SharedWith(FatVolume& volume, const std::vector<uint32_t>& chain, Slot self,
                 std::string* shared) const;

 private:
  struct Directory {
    uint32_t place;
    std::string path;  // "SUB\\DEEP"; empty for the root
  };
  struct Start {
    uint32_t cluster;
    uint32_t directory;  // in directories_
    uint32_t index;
    bool is_directory;
  };
  std::string Named(uint32_t directory) const;  // "the root directory", "the directory SUB"
  // The clusters of the directory at index in directories_, each claimed for it.
  int ReadChain(FatVolume& volume, uint32_t directory, std::string* damage);
  int ReadEntries(FatVolume& volume, uint32_t directory);
  int CheckStarts(FatVolume& volume, std::string* damage);
  // The name of the entry start stands for, as it stands now; empty when it no longer starts
  // there.
  int NameNow(FatVolume& volume, const Start& start, std::string* name) const;

  std::vector<Directory> directories_;
  std::vector<Start> starts_;  // sorted by cluster once the tree is read
  std::unordered_map<uint32_t, uint32_t> taken_;  // a directory's cluster: that directory
};
